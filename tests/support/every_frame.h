#pragma once
// Whole sessions of the real programs on the headless PC with every frame they present kept,
// in order: each screen as the user would have seen it, animations and blinks included.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_session.h"
#include "harness/deliverable.h"
#include "hound/deliverable.h"
#include "pc/headless.h"
#include "shell/assembly.h"
#include "support/keys.h"
#include "support/memory_card.h"
#include "support/session.h"

namespace testing_support {

class FrameKeeper : public pc::Headless {
  public:
    void frame_shown(const pc::Display& now) override { frames.push_back({now, waits}); }
    struct Frame {
        pc::Display display;
        int wait;  // how many key waits came before it
    };
    std::vector<Frame> frames;
    int waits = 0;
};

// A script: the first stage is typed at once, each further one when the program waits for a
// key with nothing left to read. `shown`: texts the user must see on the way.
struct SessionScript {
    const char* name;
    const shell::Deliverable& (*program)();
    std::vector<std::string> stages;
    std::vector<std::string> shown;
    bool card = false;  // as with --card, a new card kept in memory
};

// Each program from the colour question to the farewell, in colour and in monochrome: the
// title, the menu, an animal typed with a key refused twice, each question and the rating, the
// about screen, and the order form with a refused key, each question and the sheet printed;
// and with a card, the race's card shown and printed.
inline std::vector<SessionScript> whole_sessions() {
    struct Animal {
        std::vector<std::string> stages, shown;
    };
    const Animal horse = {
        {
            "{CR}9{CR}",            // post 9: the tier question
            "y",                    // second tier
            "2{CR}102320313{CR}x",  // a letter refused in lengths gained
            "x",                    // and again, the message already up
            "2NYD FLYER{Esc}",      // Are you through?
            "y",                    // the rating; another horse?
            "n",
        },
        {"Do you have a color monitor? (Y/N)", "Name of the horse",
         "Enter the horse's post position in THIS race",
         "Was the horse in the second tier in this race? (Y/N)",
         "Only numeric values can be entered here. Please re-enter.",
         "Class this race: moving Up, Down or the Same", "(U/D/S)",
         "Are you through with this horse? (Y/N)", "The rating of this horse is 230",
         "Handicap another Horse? (Y/N)"},
    };
    const Animal dog = {
        {
            "3 swift{CR}x",     // a letter refused in the time
            "x",                // and again
            "3150231201235yn",  // field help on the way
            "{Esc}",            // Is this information correct?
            "Y",                // the rating; another dog?
            "n",
        },
        {"Do you have a color monitor? (Y/N)", "Dog's number and name",
         "Only numeric values can be entered here. Please re-enter.",
         "Beaten favorite last race (Y/N)", "Top 4 money-winning kennel (Y/N)",
         "Is this information correct? (Y/N)", "The rating of this dog is 121",
         "Handicap another dog? (Y/N)"},
    };
    const Animal about_and_order = {
        {
            "2",
            " ",                                      // about, left with a key
            "3",                                      // the order form
            "{Down}{Down}{Down}{Down}{Down}{Down}x",  // a refused key in a Y/N field
            "{Esc}",                                  // correct?
            "y",                                      // print now?
            "y",                                      // prepare the printer
            " ",                                      // the menu says where it went
            "4",                                      // farewell
        },
        {"R E G I S T R A T I O N   F O R M", "Greyhound Handicapper          All three",
         "Only 'Y' or 'N' can be entered here. Please re-enter.",
         "Is this information correct? (Y/N)", "Print the registration form now? (Y/N)",
         "Prepare printer and strike any key to continue", "The order sheet went to the printer.",
         "Don't forget to register your program!"},
    };
    const Animal card = {
        {"m", "5-2{CR}", "s", "p", "q", "4"},  // priced, scratched, printed from the board
        {"-- Race 1", "Win %", "R result   P print   Esc or Q: the menu", "Morning line of",
         "Morning line 5-2: ", "Scratched: ", "The race card went to the printer.",
         "Don't forget to register your program!"},
    };
    auto session = [](const char* name, const shell::Deliverable& (*program)(), const char* colour,
                      const Animal& animal, const Animal& then, bool with_card) {
        // Nothing typed ahead of the colour question, so that it is seen.
        SessionScript s{name, program, {"", colour, "1"}, animal.shown, with_card};
        s.stages.insert(s.stages.end(), animal.stages.begin(), animal.stages.end());
        // With a card, the confirmation is followed by the track variant's field: left blank.
        if (with_card) s.stages[s.stages.size() - 2] += "{CR}";
        s.stages.insert(s.stages.end(), then.stages.begin(), then.stages.end());
        s.shown.insert(s.shown.end(), then.shown.begin(), then.shown.end());
        s.shown.push_back(program == harness::deliverable ? "1. Handicap a Horse"
                                                          : "1. Handicap a Dog");
        for (const char* title : {"Proudly Presents...", "Registration fees should be sent to:"})
            s.shown.push_back(title);
        if (!with_card) s.shown.push_back(std::string(program().edition.about_prompt));
        return s;
    };
    return {
        session("harncap colour", harness::deliverable, "y", horse, about_and_order, false),
        session("harncap mono", harness::deliverable, "n", horse, about_and_order, false),
        session("houndcap colour", hound::deliverable, "y", dog, about_and_order, false),
        session("houndcap mono", hound::deliverable, "n", dog, about_and_order, false),
        session("harncap card colour", harness::deliverable, "y", horse, card, true),
        session("houndcap card mono", hound::deliverable, "n", dog, card, true),
    };
}

inline shell::StartChoice start_of(const SessionScript& script,
                                   std::optional<card::CardSession>& card, std::string& rows) {
    shell::StartChoice start;
    if (script.card) {
        auto started =
            card::CardSession::start("card.csv", std::nullopt, *script.program().card_rules,
                                     std::make_unique<MemoryStore>(&rows));
        card.emplace(std::move(std::get<card::CardSession>(started)));
        start.card = &*card;
    }
    return start;
}

// Plays a script to its end: the exit code when the program ended.
struct KeptSession {
    explicit KeptSession(const SessionScript& script)
        : assembly(keeper, script.program(), start_of(script, card, rows)) {
        size_t next = 1;
        type_keys(keeper, script.stages.front());
        keeper.on_idle = [this, &script, next](pc::Headless& h, const pc::Display&) mutable {
            ++keeper.waits;
            if (next >= script.stages.size()) return false;
            type_keys(h, script.stages[next++]);
            return true;
        };
        exit_code = run_to_end(assembly.program);
    }
    std::string rows;
    std::optional<card::CardSession> card;
    FrameKeeper keeper;
    shell::Assembly assembly;
    std::optional<int> exit_code;
};

}  // namespace testing_support
