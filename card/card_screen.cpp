/*
 * Shows one race as a board the user works by keys, and lays the same race out for the printer.
 * Board copies the race from the CardSession, builds rows that point into that copy, and loops:
 * draw, wait for a key, act. A change goes to the session as RowChange values, and then the race
 * is read again, the rows rebuilt and the pointer put back on its entrant. Because the rows point
 * into the copy, race and rows must be replaced together. The line builders share one set of
 * column widths, so heading, starters and scratched line up.
 */
#include "card/card_screen.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string>

#include "card/card_output.h"
#include "kit/video.h"
#include "odds/odds_text.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace card {
namespace {

constexpr int16_t kTop = 2, kLeft = 3, kHeight = 23, kWidth = 76;
constexpr int16_t kHeadRow = 1, kFirstRow = 3, kStatusRow = 18, kHelpRow = 19;
constexpr int kNameWidth = 24;
// The sum of the pieces heading_line, board_line and scratched_line join: pointer cell, post, gap,
// name, five columns of 7 and the overlay mark, 68 in all. Change a width there and this must
// follow, or the rule under the heading and the centring go wrong.
constexpr int kLineWidth = 1 + 4 + 2 + kNameWidth + 7 * 5 + 2;
// Centres the line inside the frame: (76 - 2 - 68) / 2 + 1 = 4.
constexpr int16_t kLineCol = (kWidth - 2 - kLineWidth) / 2 + 1;
constexpr uint8_t kPointer = 16;  // the triangle before the row the keys act on
constexpr uint8_t kEnter = 13, kEsc = 27, kBackspace = 8;
constexpr double kAlertHz = 1200, kAlertTicks = 5;

// Text from a card file (UTF-8) for the code page 437 screen and printer: what the code page
// lacks shows as "?".
kit::Text cp437(std::string_view utf8) {
    // From here on one byte is one column, which `right` and `fitted` count on when they measure
    // with size(). Convert before fitting, or a cut could fall inside a UTF-8 sequence.
    return pc::utf8_to_cp437_or(utf8, '?');
}

// Pieces joined by append: GCC 12 warns falsely (-Wrestrict) on chains of operator+.
kit::Text join(std::initializer_list<std::string_view> pieces) {
    kit::Text out;
    for (std::string_view p : pieces) out.append(p);
    return out;
}

// Pads on the left and never cuts: a text longer than the width comes back whole.
kit::Text right(const kit::Text& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    kit::Text out(pad > 0 ? pad : 0, ' ');
    return out.append(text);
}

// Gives exactly `width` columns: a name of 30 in a width of 24 keeps 21 and ends in "...". A width
// below 3 must not meet a longer text, as width - 3 would be negative. Callers that only want
// shortening pass the smaller of the text's size and their limit, so nothing is padded.
kit::Text fitted(kit::Text text, int width) {
    if (static_cast<int>(text.size()) > width) text = join({text.substr(0, width - 3), "..."});
    text.append(width - text.size(), ' ');
    return text;
}

kit::Text percent(double chance) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", 100 * chance);
    return buffer;
}

kit::Text post_text(int post) {
    return post > 0 ? std::to_string(post) : std::string("-");
}

// A race with a track variant on any row shows them in a column after the name, which gives
// up the room for it.
constexpr int kVariantWidth = 5;

// Only the plus is added by hand, since to_string writes the minus itself; zero shows as "0", and
// no variant as an empty text.
kit::Text variant_text(const Entrant& e) {
    if (!e.variant) return {};
    return (*e.variant > 0 ? "+" : "") + std::to_string(*e.variant);
}

// Both forms take 24 columns, the second as 19 for the name, 4 for the variant and a space, so the
// columns after it stay put. A null entrant means the heading, which gets "Var".
kit::Text name_and_variant(const kit::Text& name, const Entrant* e, bool variants) {
    if (!variants) return fitted(name, kNameWidth);
    return join({fitted(name, kNameWidth - kVariantWidth),
                 right(e ? variant_text(*e) : kit::Text("Var"), kVariantWidth - 1), " "});
}

kit::Text heading_line(std::string_view post, bool variants) {
    return join({" ", right(kit::Text(post), 4), "  ", name_and_variant("Name", nullptr, variants),
                 right("Rating", 7), right("Behind", 7), right("Win %", 7), right("Fair", 7),
                 right("ML", 7), "  "});
}

// Keeps the widths of a starter's line: a blank 7 under Behind, then "scratched" in 14 across Win
// % and Fair, so the morning line still falls under ML.
kit::Text scratched_line(const Entrant& e, bool variants) {
    return join({" ", right(post_text(e.post), 4), "  ",
                 name_and_variant(cp437(e.name), &e, variants),
                 right(std::to_string(e.rating()), 7), right("", 7), right("scratched", 14),
                 right(e.morning_line ? odds::tote_odds(*e.morning_line) : "", 7), "  "});
}

// The scratched count too, as their lines carry the same column.
bool any_variant(const Race& race) {
    return std::any_of(race.placings.begin(), race.placings.end(),
                       [](const Placing& p) { return p.entrant.variant.has_value(); }) ||
           std::any_of(race.scratched.begin(), race.scratched.end(),
                       [](const Entrant& e) { return e.variant.has_value(); });
}

// The board's rows: the starters ranked, then the scratched.
struct BoardRow {
    const Entrant* entrant;
    const Placing* placing;  // none for the scratched
    double chance;
};

// The rows hold pointers into `race`, so it must outlive them and stay unchanged; a new race needs
// new rows. chances[i] belongs to placings[i], which is why the starters go first and by index.
std::vector<BoardRow> rows_of(const Race& race, double scale) {
    std::vector<BoardRow> rows;
    const std::vector<double> chances = win_chances(race, scale);
    for (size_t i = 0; i < race.placings.size(); ++i)
        rows.push_back({&race.placings[i].entrant, &race.placings[i], chances[i]});
    for (const Entrant& e : race.scratched) rows.push_back({&e, nullptr, 0});
    return rows;
}

// A warning as the status line shows it: "Line 7: the name ... too", and how many more.
kit::Text warning_text(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return {};
    const std::string& w = warnings.front();
    const size_t mark = w.find(": warning: ");
    std::string what = mark == std::string::npos ? w : w.substr(mark + 11);
    // The race's name is dropped, as the window's title already gives it. If the closing quote and
    // colon are not found, the text stays as it is.
    if (what.starts_with("race ")) {
        const size_t colon = what.find("\": ");
        if (colon != std::string::npos) what = what.substr(colon + 3);
    }
    // The line: the digits before the warning's mark.
    size_t digits = mark == std::string::npos ? 0 : mark;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(w[digits - 1]))) --digits;
    std::string text = "Line " + w.substr(digits, mark - digits) + ": " + what;
    if (warnings.size() > 1) text += " (+" + std::to_string(warnings.size() - 1) + " more)";
    return cp437(text);
}

// The keys that move the row the keys act on, and by how many rows; Home and End go all the
// way.
struct MoveKey {
    uint8_t scan;
    int rows;
};
// More rows than a race is expected to have, yet small enough to add to a row number without
// overflow; `choose` clamps the sum to the first or last row.
constexpr int kAllTheWay = 1 << 20;
constexpr MoveKey kMoveKeys[] = {
    {pc::scan::Up, -1},          {pc::scan::Down, 1},           {pc::scan::PgUp, -kCardRows},
    {pc::scan::PgDn, kCardRows}, {pc::scan::Home, -kAllTheWay}, {pc::scan::End, kAllTheWay},
};

// Holds the board's state between keys. Commands end in `changed`, which rereads the race and
// settles the pointer, or return early with the card untouched.
class Board {
  public:
    Board(pc::Machine& pc, kit::WindowStack& windows, const CardLook& look, CardSession& session,
          const BoardHooks& hooks, std::string_view program)
        : pc_(pc),
          windows_(windows),
          look_(look),
          session_(session),
          hooks_(hooks),
          program_(program) {}

    CardAnswer run() {
        // Must come before `open`, which takes the title from race_ and the heading's layout from
        // variants_.
        reload();
        if (!open()) return CardAnswer::leave;
        for (;;) {
            draw();
            const pc::Key key = pc_.wait_key();
            const auto move = std::find_if(
                std::begin(kMoveKeys), std::end(kMoveKeys),
                [&](const MoveKey& k) { return key.extended() && k.scan == key.scan; });
            // Moves are handled before the letters and go straight back to draw; PgDn from row 3
            // asks for row 18, and `choose` clamps it.
            if (move != std::end(kMoveKeys)) {
                choose(chosen_ + move->rows);
                continue;
            }
            const uint8_t ch = key.ch >= 'a' && key.ch <= 'z' ? key.ch - 32 : key.ch;
            if (key.extended() && key.scan == pc::scan::Del) {
                withdraw();
            } else if (ch == 'S') {
                scratch();
            } else if (ch == kEnter || ch == 'E') {
                edit();
                // `edit` takes the window down and may fail to get it back. Leaving here without
                // REMOVEWIN matters, since the top window would then be the caller's.
                if (!windows_open_) return CardAnswer::leave;
            } else if (ch == 'M') {
                morning_line();
            } else if (ch == 'R') {
                result();
            } else {
                windows_.REMOVEWIN();
                return ch == 'P' ? CardAnswer::print : CardAnswer::leave;
            }
        }
    }

  private:
    bool open() {
        // The count before and after is how a failed OPENWIN is noticed; without the check the
        // title and heading would be written into whatever window lies below.
        const int16_t below = windows_.window_count();
        windows_.OPENWIN(kTop, kLeft, kHeight, kWidth, look_.attr, look_.frame, look_.shadow, 0);
        windows_open_ = windows_.window_count() != below;  // no room left for it
        if (!windows_open_) return false;
        const kit::Text title = join({" ", program_, " -- Race ", cp437(race_.name),
                                      session_.weights() ? " -- your weights " : " "});
        // At most 72 columns, so a long race name is cut with "..." before it reaches the corners
        // of the frame.
        windows_.WINTITLE(2, fitted(title, std::min<int>(title.size(), kWidth - 4)));
        const CardRules& rules = session_.rules();
        windows_.WINPRINT(
            kHeadRow, kLineCol,
            heading_line(rules.post_heading.empty() ? "Post" : rules.post_heading, variants_));
        // WINPRINT takes places within the window, while QFILL and QPRINT take places on the
        // screen, so the window's top and left are added here and in the drawing below.
        const auto& w = windows_.record(windows_.window_count());
        kit::QFILL(pc_, w.top + kHeadRow + 1, w.left + kLineCol, 1, kLineWidth, 196, look_.attr);
        windows_.WINCENTER(kHelpRow,
                           "\x18\x19 choose   S scratch/restore   Enter edit   "
                           "Del withdraw   M morning line");
        windows_.WINCENTER(kHelpRow + 1, "R result   P prints the board   any other key: menu");
        return true;
    }

    void reload() {
        // race_ is the board's own copy. Assigning it leaves the old rows' pointers stale, so the
        // rows are rebuilt at once, before anything reads them.
        race_ = session_.race();
        rows_ = rows_of(race_, session_.scale());
        // A variant given since the window opened: the heading is drawn again.
        if (any_variant(race_) != variants_) {
            // The flag changes even with the window down, as during an edit; `open` then draws the
            // heading from it.
            variants_ = !variants_;
            if (windows_open_) {
                const CardRules& rules = session_.rules();
                windows_.WINPRINT(
                    kHeadRow, kLineCol,
                    heading_line(rules.post_heading.empty() ? "Post" : rules.post_heading,
                                 variants_));
            }
        }
        // A warning takes the status line only when it is empty. `changed` writes its outcome over
        // it straight after, so the warning is seen when the board first opens.
        if (status_.empty()) status_ = warning_text(race_.warnings);
    }

    // The row of the entrant whose row starts on `line`, or the nearest one.
    void choose_line(int line, size_t fallback) {
        // A change can alter the ranking, so the entrant is found again by its line in the card,
        // not by its place on the board.
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].entrant->line == line) return choose(static_cast<int>(i));
        choose(static_cast<int>(fallback));
    }

    void choose(int row) {
        // With no rows the last index counts as 0, which keeps the clamp's bounds in order;
        // `current` deals with the empty list.
        const int last = std::max(0, static_cast<int>(rows_.size()) - 1);
        chosen_ = std::clamp(row, 0, last);
        // Scrolls no further than needed to keep the chosen row among the 15 shown. With first_ at
        // 0, choosing row 15 allows 1 to 15, so first_ becomes 1; choosing a row above the top one
        // makes it the top.
        first_ = std::clamp(first_, std::max(0, chosen_ - kCardRows + 1), chosen_);
    }

    void draw() {
        const auto& w = windows_.record(windows_.window_count());
        const int shown = static_cast<int>(rows_.size());
        for (int row = 0; row < kCardRows; ++row) {
            const int n = first_ + row;
            const int16_t at = static_cast<int16_t>(w.top + kFirstRow + row);
            // Rows past the end of the list are blanked too, or a withdrawn entrant's old line
            // would stay on the screen. Two columns fewer than the window spares the frame.
            kit::QFILL(pc_, at, w.left + 1, 1, w.width - 2, ' ', look_.attr);
            if (n >= shown) continue;
            const BoardRow& r = rows_[n];
            kit::Text text = r.placing ? board_line(*r.placing, r.chance, variants_)
                                       : scratched_line(*r.entrant, variants_);
            // Starters tied at rank 1 all get the leader's colours; the chosen row's colours go
            // over them.
            int16_t attr = r.placing && r.placing->rank == 1 ? look_.leader_attr : look_.attr;
            if (n == chosen_) {
                // The builders start each line with a space for this, so the pointer replaces a
                // character and shifts nothing.
                text[0] = static_cast<char>(kPointer);
                attr = look_.chosen_attr;
            }
            kit::QPRINT(pc_, at, static_cast<int16_t>(w.left + kLineCol), text, attr);
        }
        // Where the list stands, on the bottom of the frame, once it does not fit.
        kit::QFILL(pc_, static_cast<int16_t>(w.top + w.height - 1), w.left + 1, 1, w.width - 2,
                   look_.frame == 2 || look_.frame == 4 ? 205 : 196, look_.attr);
        // With 20 rows and first_ at 5 this reads " 6-20 of 20 ". The fill just above wipes the
        // previous range first, as it may have been longer or may no longer apply.
        if (shown > kCardRows)
            windows_.WINTITLE(6, join({" ", std::to_string(first_ + 1), "-",
                                       std::to_string(std::min(first_ + kCardRows, shown)), " of ",
                                       std::to_string(shown), " "}));
        show_status(status_);
    }

    // Draws without touching status_, so a question put here lasts only until the next draw.
    void show_status(const kit::Text& text) {
        const auto& w = windows_.record(windows_.window_count());
        kit::QFILL(pc_, w.top + kStatusRow, w.left + 1, 1, w.width - 2, ' ', look_.attr);
        windows_.WINCENTER(kStatusRow, fitted(text, std::min<int>(text.size(), kWidth - 4)));
    }

    // The outcome of a change: the board as the card now holds it, and a word on the status
    // line (with the alert where the change was refused).
    void changed(const std::string& why, const kit::Text& done, int line) {
        // Kept before the reload, so that a row no longer on the card leaves the pointer at the
        // same height. An empty `why` means the change was taken. After the reload, pointers a
        // caller took from rows_ or race_ are dead, so callers copy the line and name they need
        // first.
        const size_t at = static_cast<size_t>(chosen_);
        status_.clear();
        reload();
        if (why.empty()) {
            status_ = done;
        } else {
            status_ = cp437("Not changed: " + why);
            pc_.tone(kAlertHz, kAlertTicks);
        }
        choose_line(line, at);
    }

    const BoardRow* current() const {
        // chosen_ is a valid index here: it starts at 0, and `changed` follows its reload with
        // choose_line.
        return rows_.empty() ? nullptr : &rows_[static_cast<size_t>(chosen_)];
    }

    void scratch() {
        const BoardRow* r = current();
        if (!r) return;
        const Entrant& e = *r->entrant;
        const bool scratching = !e.scratched;
        // The same key goes both ways: "Y" scratches, and an empty value in that column restores.
        const RowChange change{e.line, {{std::string(kScratchedColumn), scratching ? "Y" : ""}}};
        const kit::Text name = cp437(e.name);
        const int line = e.line;
        changed(session_.change({&change, 1}),
                join({scratching ? "Scratched: " : "Restored: ", name}), line);
    }

    void withdraw() {
        const BoardRow* r = current();
        if (!r) return;
        const Entrant& e = *r->entrant;
        show_status(join({"Withdraw ", cp437(e.name), " from the card? (Y/N)"}));
        if (!yes()) {
            status_.clear();
            return;
        }
        // No values, only the flag that takes the row off the card.
        const RowChange change{e.line, {}, true};
        const kit::Text name = cp437(e.name);
        // The row is going, so 0 is passed instead of its line and the pointer falls back to its
        // old index, or to the new last row if that index is gone.
        changed(session_.change({&change, 1}), join({"Withdrawn: ", name}), 0);
    }

    void edit() {
        const BoardRow* r = current();
        if (!r || !hooks_.edit) return;
        const int line = r->entrant->line;
        const auto values = session_.row_at(line);
        if (!values) {
            changed("that row is not yet on the card", {}, line);
            return;
        }
        // The window goes first so that the program's entry screen is clear for the hook. The flag
        // must drop with it, or the reload in `changed` could print a new heading into the window
        // below.
        windows_.REMOVEWIN();
        windows_open_ = false;
        const std::optional<CardRow> edited = hooks_.edit(*values);
        std::string why;
        kit::Text done;
        // Dropping the edit leaves `why` empty, so it is reported as an ordinary outcome, with no
        // alert and no change sent.
        if (edited) {
            RowChange change{line, {}};
            for (const CardValue& v : *edited) change.values.emplace_back(v.column, v.value);
            why = session_.change({&change, 1});
            done = "Changed on the card";
        } else {
            done = "Left as it was";
        }
        // Before `open`, so that the title and heading are drawn from the race as it now stands,
        // with a variant column if the edit brought one.
        changed(why, done, line);
        if (!open()) return;
    }

    void morning_line() {
        const BoardRow* r = current();
        if (!r) return;
        const Entrant e = *r->entrant;
        const auto typed =
            ask(join({"Morning line of ", cp437(e.name), " (5-2, 3.50; none: blank): "}), 9);
        if (!typed) return;
        // A blank answer skips the check and clears the morning line. Otherwise the odds are read
        // only to catch a mistake; what goes to the card is the text as typed.
        if (!typed->empty()) {
            auto odds = odds::read_odds(*typed);
            if (auto* why = std::get_if<std::string>(&odds)) {
                changed(*why, {}, e.line);
                return;
            }
        }
        const RowChange change{e.line, {{std::string(kMorningLineColumn), *typed}}};
        changed(session_.change({&change, 1}),
                typed->empty() ? join({"No morning line: ", cp437(e.name)})
                               : join({"Morning line ", *typed, ": ", cp437(e.name)}),
                e.line);
    }

    // The result: the finishing order by post, and what the winner paid.
    void result() {
        if (race_.placings.empty()) return;
        const auto order = ask("Finish by post, first to last (4 2 7): ", 30);
        if (!order) return;
        // Pointers into race_.placings, good only until `changed` reloads the race; the matching
        // below relies on them being the same addresses.
        std::vector<const Entrant*> finish;
        std::string word;
        // Runs one step past the end, where a space stands in, so the last number is closed like
        // the others: "4 2 7" yields 4, 2 and, on that extra step, 7.
        for (size_t i = 0; i <= order->size(); ++i) {
            const char c = i < order->size() ? (*order)[i] : ' ';
            if (c >= '0' && c <= '9') {
                word += c;
                continue;
            }
            if (c != ' ' && c != ',' && c != '-') {
                changed("the finish is the posts in order, such as 4 2 7", {}, line_of_chosen());
                return;
            }
            // Separators in a row, such as ", ", leave nothing to look up.
            if (word.empty()) continue;
            // At most four digits reach stoi, so it cannot overflow.
            const int post = std::stoi(word.substr(0, 4));
            word.clear();
            const Entrant* found = nullptr;
            // Counts the matches instead of stopping at the first, because two starters may carry
            // the same post and the finish would then be ambiguous. Scratched entrants are not
            // searched.
            int alike = 0;
            for (const Placing& p : race_.placings)
                if (p.entrant.post == post) {
                    found = &p.entrant;
                    ++alike;
                }
            if (alike != 1 || std::find(finish.begin(), finish.end(), found) != finish.end()) {
                changed(alike == 0  ? "no starter has post " + std::to_string(post)
                        : alike > 1 ? "two starters have post " + std::to_string(post)
                                    : "post " + std::to_string(post) + " is named twice",
                        {}, line_of_chosen());
                return;
            }
            finish.push_back(found);
        }
        std::string paid;
        // A blank finish asks for no odds: it goes on with nothing placed, which clears the
        // result.
        if (!finish.empty()) {
            const auto odds =
                ask("What the winner paid, decimal odds (4.20; not known: blank): ", 8);
            if (!odds) return;
            if (!odds->empty()) {
                auto read = odds::read_decimal_odds(*odds);
                if (auto* why = std::get_if<std::string>(&read)) {
                    changed(*why, {}, line_of_chosen());
                    return;
                }
            }
            paid = *odds;
        }
        std::vector<RowChange> changes;
        // Every starter gets a change, placed or not, so an earlier result is overwritten in full.
        // For "4 2 7", post 4 gets place 1 and the odds, posts 2 and 7 get places 2 and 3, and the
        // others get blanks.
        for (const Placing& p : race_.placings) {
            const auto at = std::find(finish.begin(), finish.end(), &p.entrant);
            const std::string place =
                at == finish.end() ? std::string() : std::to_string(at - finish.begin() + 1);
            changes.push_back({p.entrant.line,
                               {{std::string(kFinishColumn), place},
                                {std::string(kWinOddsColumn), place == "1" ? paid : ""}}});
        }
        // The whole result goes in one call, so there is one answer and one reload for it.
        changed(session_.change(changes),
                finish.empty() ? kit::Text("Result cleared") : join({"Result kept: ", *order}),
                line_of_chosen());
    }

    int line_of_chosen() const {
        const BoardRow* r = current();
        return r ? r->entrant->line : 0;
    }

    bool yes() {
        // Other keys are passed over, Enter among them, so the answer must be given outright; Esc
        // counts as no.
        for (;;) {
            const pc::Key key = pc_.wait_key();
            if (key.ch == 'Y' || key.ch == 'y') return true;
            if (key.ch == 'N' || key.ch == 'n' || key.ch == kEsc) return false;
        }
    }

    // A line typed on the status line after the prompt: Enter takes it, Esc leaves it.
    std::optional<std::string> ask(const kit::Text& prompt, size_t longest) {
        const auto& w = windows_.record(windows_.window_count());
        const int16_t row = static_cast<int16_t>(w.top + kStatusRow);
        std::string typed;
        // Counts the longest answer, not the one typed so far, so the prompt stays still while the
        // user types.
        const int width = static_cast<int>(prompt.size() + longest);
        const int16_t col = static_cast<int16_t>(w.left + (w.width - width) / 2);
        pc_.show_cursor(true);
        for (;;) {
            kit::QFILL(pc_, row, w.left + 1, 1, w.width - 2, ' ', look_.attr);
            kit::QPRINT(pc_, row, col, prompt, look_.attr);
            // Underscores show the room left. The subtraction cannot wrap, since typing stops at
            // `longest`.
            kit::QPRINT(pc_, row, static_cast<int16_t>(col + prompt.size()),
                        typed + std::string(longest - typed.size(), '_'), look_.chosen_attr);
            pc_.locate(row, static_cast<int>(col + prompt.size() + typed.size()));
            const pc::Key key = pc_.wait_key();
            if (key.ch == kEnter || key.ch == kEsc) {
                pc_.show_cursor(false);
                status_.clear();
                // Esc gives nothing and a blank line gives an empty string. The callers depend on
                // the difference: the first drops the command, the second clears a value.
                if (key.ch == kEsc) return std::nullopt;
                return kit::trimmed(typed);
            }
            if (key.ch == kBackspace) {
                // Backspace on an empty answer does nothing.
                if (!typed.empty()) typed.pop_back();
            } else if (key.ch >= ' ' && key.ch < 127 && typed.size() < longest) {
                // Printable ASCII only, so the answer reads the same in UTF-8 for the card and in
                // the screen's code page, and one byte is one column.
                typed += static_cast<char>(key.ch);
            }
        }
    }

    pc::Machine& pc_;
    kit::WindowStack& windows_;
    const CardLook& look_;
    CardSession& session_;
    const BoardHooks& hooks_;
    std::string_view program_;
    Race race_;
    // Points into race_ and is rebuilt whenever race_ is assigned.
    std::vector<BoardRow> rows_;
    // Indexes into rows_: the row the keys act on and the top row shown. `choose` keeps first_ <=
    // chosen_ < first_ + kCardRows.
    int chosen_ = 0, first_ = 0;
    kit::Text status_;
    bool windows_open_ = false;
    bool variants_ = false;  // the race has a variant: its column is shown
};

}  // namespace

// The title windows' frame and shadow; the leaders in red as the colour title's name, or
// reversed on a monochrome screen; the row the keys act on bright on blue, or bright.
CardLook card_look(bool colour) {
    if (colour) return {kit::MAKEATTR(0, 7), kit::MAKEATTR(4, 7), kit::MAKEATTR(15, 1), 2, 1};
    return {kit::MAKEATTR(0, 7), kit::MAKEATTR(7, 0), kit::MAKEATTR(15, 0), 2, 1};
}

kit::Text board_line(const Placing& p, double chance, bool variants) {
    const Entrant& e = p.entrant;
    // Fair decimal odds are one over the chance, so 0.25 gives 4; a chance of zero gives infinity
    // instead of a division by zero.
    const double fair = chance > 0 ? 1 / chance : INFINITY;
    // An overlay pays more than the chance calls for: 5.0 at 0.25 is 1.25 and gets the mark, 3.5
    // at 0.25 is 0.875 and does not, nor does exactly 1.
    const bool overlay = e.morning_line && *e.morning_line * chance > 1;
    return join(
        {" ", right(post_text(e.post), 4), "  ", name_and_variant(cp437(e.name), &e, variants),
         right(std::to_string(e.rating()), 7), right(std::to_string(p.behind), 7),
         right(percent(chance), 7), right(odds::tote_odds(fair), 7),
         right(e.morning_line ? odds::tote_odds(*e.morning_line) : "", 7), overlay ? " +" : "  "});
}

CardAnswer show_race_board(pc::Machine& pc, kit::WindowStack& windows, const CardLook& look,
                           CardSession& session, const BoardHooks& hooks,
                           std::string_view program) {
    // The board lives only for this call and keeps references to the look, session and hooks, so
    // they must last until it returns.
    Board board(pc, windows, look, session, hooks, program);
    return board.run();
}

std::vector<kit::Text> card_printout(const Race& race, const CardRules& rules, double scale,
                                     const odds::Weights* weights) {
    std::vector<kit::Text> lines = {
        "", join({rules.program, " -- race card", weights ? ", rated with your weights" : ""}), ""};
    // card_text takes a span of races, so the one race is put in an array.
    const Race one[] = {race};
    const std::string text = card_text(one, rules, scale, weights);
    // Splits at the newlines. A last line without one is taken to the end of the text, and a text
    // ending in a newline adds no empty line after it.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(pc::utf8_to_printable_cp437(text.substr(at, end - at), '?'));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace card
