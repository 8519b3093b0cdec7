#pragma once
// Menu action 1 of both programs: an animal described on the entry screen, confirmed, checked,
// rated and shown, then perhaps another. What differs between the programs is data beside
// each deliverable (EntryLoopStyle) and the few steps it overrides.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "card/card_session.h"
#include "kit/message_bar.h"
#include "shell/context.h"
#include "shell/deliverable.h"

namespace shell {

using Chime = kit::Tone;

struct EntryLoopStyle {
    int mono_screen, colour_screen;  // screen entries of the entry screen
    std::string_view confirm_question;
    // true: the help area and the message bar are blanked before the chime; false: the chime
    // sounds over the last help shown, and the help area is blanked after it.
    bool confirm_blanks_first;
    std::array<Chime, 2> confirm_chime;  // a tone of 0 Hz is none
    std::string_view rating_text;        // the rating follows it directly
    std::string_view another_question;
};

class EntryLoop : public Handicapper {
  public:
    EntryLoop(Context& context, const EntryLoopStyle& style) : context_(context), style_(style) {}

    void handicap_loop() final;
    void race_board() final;

  protected:
    // The entry screen until the user finishes it; `fresh` starts from the defaults.
    virtual void edit(int screen, bool fresh);
    // The question of the record's first fault, if it has one; "N" to it drops the animal.
    virtual std::optional<std::string_view> record_fault() { return std::nullopt; }
    virtual int16_t rate() = 0;
    // The animal as a row of its race card, asked before rate(), which may put back what
    // only the screen's questions set. None: the program keeps no card.
    virtual card::CardRow card_row() { return {}; }
    // The entry screen's fields, and what only its questions set, from a row of the card,
    // for the race board's Enter; false where the row does not read.
    virtual bool load_row(const card::Row&) { return false; }

    Context& context_;

  private:
    void confirm_chime();
    // The entry screen until the animal is confirmed and passes the record check; false when
    // the user drops it.
    bool confirmed(int screen);
    void keep_on_card(card::CardSession& card, const card::CardRow& row);
    // The track variant of the animal's last race, asked in the help area (a field of the
    // card's, not of the entry screen), into the row: blank is none. `given` is what the
    // card holds already.
    void ask_variant(card::CardRow& row, const card::VariantRule& rule, std::string given = {});
    void show_race(card::CardSession& card);
    // The race board's Enter: the entrant of `values` on the entry screen, its new row when
    // the user confirms it.
    std::optional<card::CardRow> edit_entrant(
        const std::vector<std::pair<std::string, std::string>>& values);
    int entry_screen() const;

    const EntryLoopStyle& style_;
};

}  // namespace shell
