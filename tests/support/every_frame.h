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
#include "support/session.h"

namespace testing_support {

class FrameKeeper : public pc::Headless {
  public:
    void present(const pc::Display& now) override {
        Headless::present(now);
        frames.push_back({now, waits});
    }
    struct Frame {
        pc::Display display;
        int wait;  // how many key waits came before it
    };
    std::vector<Frame> frames;
    int waits = 0;
};

// A script: the first stage is typed at once, each further one when the program waits for a
// key with nothing left to read.
struct SessionScript {
    const char* name;
    const shell::Deliverable& (*program)();
    std::vector<std::string> stages;
    bool card = false;  // as with --card, a new card kept in memory
};

// Each program from the colour question to the farewell, in colour and in monochrome: the
// title, the menu, an animal typed with a refused key, each question and the rating, the about
// screen, and the order form with a refused field, each question and the sheet printed.
inline std::vector<SessionScript> whole_sessions() {
    const std::vector<std::string> horse = {
        "{CR}9{CR}",            // post 9: the tier question
        "y",                    // second tier
        "2{CR}102320313{CR}x",  // a letter refused in lengths gained
        "2NYD FLYER{Esc}",      // Are you through?
        "y",                    // the rating, another horse?
        "n",
    };
    const std::vector<std::string> dog = {
        "3 swift{CR}3150231201235yn",  // field help on the way
        "{Esc}",                       // Is this information correct?
        "Y",                           // the rating, another dog?
        "n",
    };
    const std::vector<std::string> about_and_order = {
        "2",
        " ",                                      // about, left with a key
        "3",                                      // the order form
        "{Down}{Down}{Down}{Down}{Down}{Down}x",  // a refused key in a Y/N field
        "{Esc}",
        "y",
        "y",
        " ",  // correct, print now, the printer prepared
        "4",  // farewell
    };
    auto session = [&](const char* name, const shell::Deliverable& (*program)(), const char* colour,
                       const std::vector<std::string>& animal) {
        SessionScript s{name, program, {colour, "1"}};
        s.stages.insert(s.stages.end(), animal.begin(), animal.end());
        s.stages.insert(s.stages.end(), about_and_order.begin(), about_and_order.end());
        return s;
    };
    // With a card: the race's card over the entry screen, printed from there.
    auto carded = [&](const char* name, const shell::Deliverable& (*program)(), const char* colour,
                      std::vector<std::string> animal) {
        SessionScript s{name, program, {colour, "1"}, true};
        animal.back() = "n";  // no other animal: the card
        s.stages.insert(s.stages.end(), animal.begin(), animal.end());
        for (const char* k : {"p", "4"}) s.stages.push_back(k);
        return s;
    };
    return {
        session("harncap colour", harness::deliverable, "y", horse),
        session("harncap mono", harness::deliverable, "n", horse),
        session("houndcap colour", hound::deliverable, "y", dog),
        session("houndcap mono", hound::deliverable, "n", dog),
        carded("harncap card colour", harness::deliverable, "y", horse),
        carded("houndcap card mono", hound::deliverable, "n", dog),
    };
}

// Rows of a card, in memory.
struct MemoryRows : card::RowSink {
    std::string* text;
    explicit MemoryRows(std::string* t) : text(t) {}
    std::string append(std::string_view bytes) override {
        text->append(bytes);
        return {};
    }
};

inline shell::StartChoice start_of(const SessionScript& script,
                                   std::optional<card::CardSession>& card, std::string& rows) {
    shell::StartChoice start;
    if (script.card) {
        auto started =
            card::CardSession::start("", "card.csv", std::nullopt, *script.program().card_rules,
                                     std::make_unique<MemoryRows>(&rows));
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
