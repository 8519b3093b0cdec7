// The launcher of the page: its canvas and keys, Web Audio, the print view, and a card kept
// in the browser's storage. The page hands the settings over as the environment and the
// options as the command line, so that both mean what they mean on the terminal.
#include <cstdlib>

#include "pc/printer/sheet_text.h"
#include "pc/sound/synthesiser.h"
#include "pc/web/web_devices.h"
#include "pc/web/web_page.h"
#include "shell/launcher.h"

namespace shell {
namespace {

std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A card kept in the browser's storage: each change made from what it holds at that moment
// (the page runs one program at a time, so nothing comes between the read and the write).
class StorageStore : public card::CardStore {
  public:
    explicit StorageStore(std::string key) : key_(std::move(key)) {}
    std::string read(std::string& text) override { return pc::stored_text(key_, text); }
    card::StoreChange append(const std::function<std::string(std::string_view)>& more) override {
        std::string held;
        if (std::string why = pc::stored_text(key_, held); !why.empty()) return {std::move(why)};
        const std::string bytes = more(held);
        if (bytes.empty()) return {};
        return {pc::append_stored(key_, bytes)};
    }
    card::StoreChange replace(
        const std::function<std::optional<std::string>(std::string_view)>& change,
        std::string* written) override {
        std::string held;
        if (std::string why = pc::stored_text(key_, held); !why.empty()) return {std::move(why)};
        const std::optional<std::string> next = change(held);
        if (!next) return {};
        std::string why = pc::set_stored(key_, *next);
        if (why.empty() && written) *written = *next;
        return {std::move(why)};
    }

  private:
    std::string key_;
};

}  // namespace

void prepare_process() {}

std::vector<std::string> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

pc::Environment read_environment() {
    pc::Environment env;
    env.time_scale = variable("HANDICAP_TIME_SCALE");
    env.sound = variable("HANDICAP_SOUND");
    env.no_color = variable("NO_COLOR");
    return env;
}

pc::Devices make_devices(const pc::Settings&, std::string_view program) {
    pc::Devices devices;
    devices.speaker = std::make_unique<pc::WebSpeaker>(
        [](const std::vector<pc::Note>& notes) { return pc::sound::synthesise(notes); },
        pc::sound::kSampleRate);
    devices.printer = std::make_unique<pc::WebPrinter>(
        [](std::string_view bytes) { return pc::sheet_text(bytes); },
        std::string(program) + "-printout.txt");
    return devices;
}

bool standard_error_takes_text() {
    return true;
}

std::unique_ptr<pc::Console> open_console(const pc::Settings& settings, std::string_view,
                                          pc::Devices devices) {
    return pc::open_web_page(settings, std::move(devices));
}

// The page names the card by its key in the browser's storage.
std::variant<card::CardSession, card::CardRefusal> open_card(const std::string& name,
                                                             std::optional<std::string> race,
                                                             const card::CardRules& rules) {
    return card::CardSession::start(name, std::move(race), rules,
                                    std::make_unique<StorageStore>(name));
}

}  // namespace shell
