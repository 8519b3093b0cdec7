#pragma once
// The printer of a run and what became of its last printout, which the next main menu shows
// on its bottom line.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/message_bar.h"
#include "kit/screen.h"
#include "kit/text.h"
#include "pc/devices.h"

namespace shell {

// What was printed, as the messages name it: in full, and in short after a reason.
struct Printout {
    std::string_view name, short_name;
};
inline constexpr Printout kOrderSheet{"order sheet", "sheet"};
inline constexpr Printout kRaceCard{"race card", "card"};

// What the message bar says about a finished print job (at most 78 characters); a file in
// the home directory `home` is named from "~/".
// A file name as a shell user writes it: the home directory as "~/".
std::string home_relative(const std::string& path, std::string_view home);

kit::Text print_outcome_message(const pc::PrintOutcome& outcome, std::string_view home,
                                Printout what = kOrderSheet);

class Printing {
  public:
    Printing(kit::Screen& screen, std::string home)
        : screen_(screen), printer_(screen.pc), home_(std::move(home)) {}

    kit::Printer& printer() { return printer_; }

    // Ends the page and hands the job to the printer, saying so on the bar while a spooler
    // takes it; what became of it waits for the menu's bar.
    void finish(Printout what);

    // A line for the message bar of the next main menu, shown once; reversed for news the
    // user must not miss.
    struct Note {
        kit::Text text;
        bool reversed = false;
    };
    void note_for_menu(kit::Text text, bool reversed) { note_ = Note{std::move(text), reversed}; }
    std::optional<Note> take_note() { return std::exchange(note_, std::nullopt); }

  private:
    kit::Screen& screen_;
    kit::Printer printer_;
    std::string home_;
    std::optional<Note> note_;
};

}  // namespace shell
