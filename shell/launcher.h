#pragma once
// main() of a deliverable: arguments, settings, the console, the screen driver, the run. The
// only place that reads the environment and knows which back end the user runs on.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_session.h"
#include "pc/console.h"
#include "pc/devices.h"
#include "pc/environment.h"
#include "pc/settings.h"
#include "shell/deliverable.h"

namespace shell {

// `programs` are the card rules of all the programs built, this one's among them: a card of
// another is named as such.
int run_deliverable(int argc, char** argv, const Deliverable& deliverable,
                    std::span<const card::CardRules* const> programs = {});

// What this system's back end provides, one file per system (launcher_posix.cpp, ...):
// the run's arguments in UTF-8, with the standard streams made ready to carry bytes as they
// are; the environment, read once; the devices of a run; the console it runs on, which throws
// pc::TerminalError when there is none to drive. And the card kept with --card: a file
// (launcher.cpp), or the page's storage.
// Before anything else: what the process inherited that would end it or leak out of it
// (a file size limit's signal, descriptors left open for the spooler to inherit).
void prepare_process();
std::vector<std::string> process_arguments(int argc, char** argv);
pc::Environment read_environment();
pc::Devices make_devices(const pc::Settings& settings, std::string_view program);
std::unique_ptr<pc::Console> open_console(const pc::Settings& settings, std::string_view program,
                                          pc::Devices devices);
// Whether standard error takes text within a moment: what a run says once its console is
// given back must not hold the program where the terminal has stopped reading (a stalled
// connection).
bool standard_error_takes_text();
std::variant<card::CardSession, card::CardRefusal> open_card(const std::string& name,
                                                             std::optional<std::string> race,
                                                             const card::CardRules& rules);

}  // namespace shell
