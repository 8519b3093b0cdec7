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

// What was printed, as the messages name it: in full, and in short after a reason; the file
// in the home directory it goes to where it cannot be printed (PROGRAM-FILE.txt), each kind a
// file of its own; and the room its message has: the menu's bottom line, or the race board's
// two status lines.
struct Printout {
    std::string_view name, short_name, file;
    size_t width = 78;
};
inline constexpr Printout kOrderSheet{"order sheet", "sheet", "order-sheets"};
inline constexpr Printout kRaceCard{"race card", "card", "race-cards", 2 * 72};

// A file name as a shell user writes it: the home directory as "~/".
std::string home_relative(const std::string& path, std::string_view home);

// What the message bar says about a finished print job (at most `what.width` characters); a
// file in the home directory `home` is named from "~/".
kit::Text print_outcome_message(const pc::PrintOutcome& outcome, std::string_view home,
                                Printout what = kOrderSheet);

class Printing {
  public:
    Printing(kit::Screen& screen, std::string home, std::string program)
        : screen_(screen),
          printer_(screen.pc),
          home_(std::move(home)),
          program_(std::move(program)) {}

    kit::Printer& printer() { return printer_; }

    // Ends the page and hands the job to the printer, saying so on the bar while a spooler
    // takes it; what became of it waits for the menu's bar.
    void finish(Printout what);
    // The bar's "Sending ..." taken away again, for a screen that stays (the race board's): the
    // menu draws a bar of its own.
    void clear_sending();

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
    std::string program_;
    std::optional<Note> note_;
    bool sending_shown_ = false;
};

}  // namespace shell
