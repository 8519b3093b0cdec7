/*
 * Runs the full-screen race board: it shows one race of a card as ranked, priced rows and turns
 * keys into changes of the card. reload() takes the race from the session and derives prices, rows
 * and layout from it, in that order; draw() paints that state. A command that alters the card
 * passes row changes to the session and goes on to changed(), which reloads and sets the status
 * line. While no key comes, the loop asks the session whether the card was altered elsewhere.
 * After a reload the marked row is found again by its bytes or its line number.
 */
#include "board/race_board.h"

#include <algorithm>
#include <iterator>

#include "board/board_lines.h"
#include "board/board_prompts.h"
#include "board/race_list.h"
#include "card/card_session.h"
#include "card/money.h"
#include "kit/video.h"
#include "odds/odds_text.h"
#include "pc/keys.h"

namespace board {
namespace {

constexpr int16_t kTop = 2, kLeft = 3, kHeight = 23, kWidth = 76;
// Rows inside the frame: a height of 23 leaves rows 1 to 21. The heading is on 1 with its rule on
// 2, the entrants start at 3, the status text takes 18 and 19, and the help 20 and 21. kFirstRow +
// kBoardRows must not pass kStatusRow, or the status lines would be painted over the list.
constexpr int16_t kHeadRow = 1, kFirstRow = 3, kStatusRow = 18, kHelpRow = 20;
constexpr uint8_t kPointer = 16;  // the triangle before the row the keys act on
constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr double kAlertHz = 1200, kAlertTicks = 5;
// The exotics X shows of each kind: as many as the window holds beside the doubles.
constexpr int kExoticsShown = 8;

constexpr std::string_view kHelp[] = {
    "\x18\x19 choose  PgUp PgDn race  L races  S scratch  Enter edit  Del withdraw",
    "M ML  O odds  B bet  X exotics   R result   P print   Esc or Q: the menu",
};

// The keys that move the row the keys act on, and by how many rows; Home and End go all the
// way. PgUp and PgDn page through a race longer than the window, and go to the race before or
// after from its first or last row.
struct MoveKey {
    uint8_t scan;
    int rows;
};
constexpr int kAllTheWay = 1 << 20;
constexpr MoveKey kMoveKeys[] = {
    {pc::scan::Up, -1},
    {pc::scan::Down, 1},
    {pc::scan::Home, -kAllTheWay},
    {pc::scan::End, kAllTheWay},
};

// The board's rows: the starters ranked, then the scratched.
struct BoardRow {
    // Points into the Race the rows were made from, as does placing, so the rows must be rebuilt
    // whenever that Race is assigned.
    const card::Entrant* entrant;
    const card::Placing* placing;  // none for the scratched
    double chance;
    StakeShown stake;
};

// The race as the night prices it: each starter's chance, and its stake where there is a
// bankroll.
card::PricedRace priced(const card::Race& race, const card::Pricing& pricing) {
    // The starters go in by the order of race.placings, and the prices are read back by the same
    // index in rows_of() and exotics(). A starter left out here would shift the prices of those
    // after it.
    std::vector<card::PricedInput> starters;
    for (const card::Placing& p : race.placings)
        starters.push_back(
            {static_cast<double>(p.entrant.rating()), p.entrant.morning_line, p.entrant.odds});
    return card::price_race(starters, pricing);
}

std::vector<BoardRow> rows_of(const card::Race& race, const card::PricedRace& prices) {
    std::vector<BoardRow> rows;
    for (size_t i = 0; i < race.placings.size(); ++i) {
        StakeShown stake;
        // stakes is empty where there is no bankroll, and the default StakeShown stands then.
        // Where it is filled, hedges is read at the same index, so the two must be equally long.
        if (!prices.stakes.empty()) stake = {prices.stakes[i], prices.hedges[i] != 0};
        rows.push_back({&race.placings[i].entrant, &race.placings[i], prices.chances[i], stake});
    }
    for (const card::Entrant& e : race.scratched) rows.push_back({&e, nullptr, 0, {}});
    return rows;
}

// A warning as the status line shows it: "Line 7: the name ... too", and how many more.
kit::Text warning_text(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return {};
    const std::string& w = warnings.front();
    const size_t mark = w.find(": warning: ");
    std::string what = mark == std::string::npos ? w : w.substr(mark + 11);
    if (what.starts_with("race ")) {
        const size_t colon = what.find("\": ");
        if (colon != std::string::npos) what = what.substr(colon + 3);
    }
    // The line: the digits before the warning's mark.
    size_t digits = mark == std::string::npos ? 0 : mark;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(w[digits - 1]))) --digits;
    std::string text = "Line " + w.substr(digits, mark - digits) + ": " + what;
    if (warnings.size() > 1) text += " (+" + std::to_string(warnings.size() - 1) + " more)";
    return shown(text);
}

// The posts in the order they finished, "2 8 5", from a race's finishing positions.
std::string finish_order(const card::Race& race) {
    std::vector<std::pair<int, int>> placed;  // (finish, post)
    for (const card::Placing& p : race.placings)
        if (p.entrant.finish) placed.push_back({*p.entrant.finish, p.entrant.post});
    // Pairs sort by finish first, then by post, so a dead heat lists the lower post first. Post 5
    // third, post 2 first and post 8 second come out as 2 8 5; a starter without a finish is left
    // out.
    std::sort(placed.begin(), placed.end());
    std::string out;
    for (const auto& [finish, post] : placed)
        out += (out.empty() ? "" : " ") + std::to_string(post);
    return out;
}

// Null where no starter has finish 1; a finish not given compares unequal to 1. The pointer is
// into race.placings and lasts no longer than they do.
const card::Entrant* winner_of(const card::Race& race) {
    for (const card::Placing& p : race.placings)
        if (p.entrant.finish == 1) return &p.entrant;
    return nullptr;
}

// What was typed for a prompt that a change then refused, offered again the next time.
struct Typed {
    char key = 0;  // the board's key of the prompt
    int line = 0;  // the row it was for, or 0 for the race's
    std::string text;
};

// The state of one visit to the board. race_, prices_, rows_ and layout_ belong together and are
// replaced as a set by reload(); rows_ holds pointers into race_. choose() keeps chosen_ and
// first_ within rows_, and status_ is the text the next draw() shows. The look, session and hooks
// are held by reference and the program's name as a view, so all must outlive the board.
class Board {
  public:
    Board(pc::Machine& pc, kit::WindowStack& windows, const BoardLook& look,
          card::CardSession& session, const BoardHooks& hooks, std::string_view program)
        : pc_(pc),
          windows_(windows),
          look_(look),
          session_(session),
          hooks_(hooks),
          program_(program),
          prompts_(pc, windows, look.attr, look.chosen_attr, kStatusRow) {}

    // The card is read before the window opens, so a card with nothing to show returns without
    // touching the screen. The loop then draws where something changed, waits for a key for at
    // most kLookEvery, and ends when act() returns false.
    void run() {
        race_name_ = session_.race_name();
        reload();
        if (races_.empty() && rows_.empty()) return;
        // reload() puts another race's name in race_name_ when the session's own is not among the
        // card's races; a difference here means just that.
        if (race_name_ != session_.race_name())
            status_ = "Race " + shown(session_.race_name()) +
                      " has no entrant yet: the animals typed in join it.";
        // What became of rows held from an earlier run, where the board is the first screen.
        if (const std::string notice = session_.take_notice(); !notice.empty())
            status_ = shown(notice);
        if (!open()) return;
        for (;;) {
            if (dirty_) draw();
            dirty_ = false;
            // No key within the time means a look at the card on disk instead. With no news dirty_
            // stays false, and the idle screen is not repainted.
            const std::optional<pc::Key> key = pc_.wait_key_within(kLookEvery);
            if (!key) {
                look_again();
                continue;
            }
            dirty_ = true;
            if (!act(*key)) break;
        }
        close();
    }

  private:
    // --- The window ----------------------------------------------------------------------------

    bool open() {
        const int16_t below = windows_.window_count();
        windows_.OPENWIN(kTop, kLeft, kHeight, kWidth, look_.attr, look_.frame, look_.shadow, 0);
        windows_open_ = windows_.window_count() != below;  // no room left for it
        if (!windows_open_) return false;
        for (int i = 0; i < 2; ++i)
            windows_.WINCENTER(static_cast<int16_t>(kHelpRow + i), kit::Text(kHelp[i]));
        // The new window has no heading yet; without this, draw() would take it as drawn already
        // and leave rows 1 and 2 blank after an edit.
        drawn_layout_.reset();
        dirty_ = true;
        return true;
    }

    void close() {
        if (!windows_open_) return;
        windows_.REMOVEWIN();
        windows_open_ = false;
    }

    const kit::WindowRecord& window() const { return windows_.record(windows_.window_count()); }

    int16_t line_col() const {
        // Centres the list in the 74 columns inside the frame: a layout 70 wide gives (74 - 70) /
        // 2 + 1 = 3, counted from the window's left edge. The heading, its rule and the rows all
        // use it, so they stay in line.
        return static_cast<int16_t>((kWidth - 2 - layout_.width()) / 2 + 1);
    }

    // The top and bottom edges are painted afresh at each draw, as the titles on them change in
    // length and would otherwise leave scraps behind. Frames 2 and 4 take the double line of code
    // page 437, character 205, and the others the single line, 196.
    void draw_frame_rows() {
        const auto& w = window();
        const uint8_t edge = look_.frame == 2 || look_.frame == 4 ? 205 : 196;
        kit::QFILL(pc_, w.top, w.left + 1, 1, w.width - 2, edge, look_.attr);
        kit::QFILL(pc_, static_cast<int16_t>(w.top + w.height - 1), w.left + 1, 1, w.width - 2,
                   edge, look_.attr);
        // The race, and where it is among the card's races, on the top of the frame.
        const kit::Text where = races_.size() > 1 ? " race " + std::to_string(race_at_ + 1) +
                                                        " of " + std::to_string(races_.size()) + " "
                                                  : kit::Text();
        kit::Text title = " " + kit::Text(program_) + " -- Race " + shown(race_name_) +
                          (prices_.from == card::ChanceFrom::blend ? " -- blend "
                           : session_.weights()                    ? " -- your weights "
                                                                   : " ");
        // The counter's length plus one is taken off twice. For " race 2 of 9 ", 13 characters,
        // the title has 76 - 4 - 2 * 14 = 44 left; without a counter it has 70. A longer title is
        // fitted to one less, and the blank before the frame is put back.
        const int room = kWidth - 4 - 2 * (static_cast<int>(where.size()) + 1);
        if (static_cast<int>(title.size()) > room) title = fitted(title, room - 1) + " ";
        windows_.WINTITLE(2, title);
        if (!where.empty()) windows_.WINTITLE(3, where);
        // The race's stakes, on the bottom of the frame.
        if (const auto& staking = session_.staking(); staking && !race_.placings.empty())
            windows_.WINTITLE(4, prices_.staked > 0
                                     ? " Stakes " + card::amount_text(prices_.staked) + " of " +
                                           card::amount_text(staking->bankroll) + " "
                                     : kit::Text(" No stake: no overlay "));
        // Where the list stands, on the bottom of the frame, once it does not fit.
        const int shown_rows = static_cast<int>(rows_.size());
        if (shown_rows > kBoardRows)
            windows_.WINTITLE(6, " " + std::to_string(first_ + 1) + "-" +
                                     std::to_string(std::min(first_ + kBoardRows, shown_rows)) +
                                     " of " + std::to_string(shown_rows) + " ");
    }

    // Paints what reload() and choose() left. The heading is rewritten only when the layout
    // differs from the one last drawn, while the frame's edges, the list rows and the status text
    // are painted each time.
    void draw() {
        const auto& w = window();
        if (!drawn_layout_ || !(*drawn_layout_ == layout_)) {
            kit::QFILL(pc_, w.top + kHeadRow, w.left + 1, 2, w.width - 2, ' ', look_.attr);
            const card::CardRules& rules = session_.rules();
            windows_.WINPRINT(
                kHeadRow, line_col(),
                heading_line(rules.post_heading.empty() ? "Post" : rules.post_heading, layout_));
            kit::QFILL(pc_, w.top + kHeadRow + 1, w.left + line_col(), 1, layout_.width(), 196,
                       look_.attr);
            drawn_layout_ = layout_;
        }
        draw_frame_rows();
        const int shown_rows = static_cast<int>(rows_.size());
        for (int row = 0; row < kBoardRows; ++row) {
            const int n = first_ + row;
            const int16_t at = static_cast<int16_t>(w.top + kFirstRow + row);
            // Blanked before the check for the list's end, so that rows of a longer race shown
            // earlier do not stay on the screen.
            kit::QFILL(pc_, at, w.left + 1, 1, w.width - 2, ' ', look_.attr);
            if (n >= shown_rows) continue;
            const BoardRow& r = rows_[n];
            kit::Text text = r.placing ? starter_line(*r.placing, r.chance, layout_, r.stake)
                                       : scratched_line(*r.entrant, layout_);
            // Rank 1 gets the leader's colour, but the chosen row's colour overrides it. The
            // pointer replaces the first character of the line, so nothing worth reading may stand
            // there.
            int16_t attr = r.placing && r.placing->rank == 1 ? look_.leader_attr : look_.attr;
            if (n == chosen_) {
                text[0] = static_cast<char>(kPointer);
                attr = look_.chosen_attr;
            }
            kit::QPRINT(pc_, at, static_cast<int16_t>(w.left + line_col()), text, attr);
        }
        // This may open a window and wait for a key, so it comes last, when the list behind it is
        // complete.
        prompts_.show(status_);
    }

    // --- The card --------------------------------------------------------------------------

    // The card's races and the race shown, as the session last read them; the mark stays on
    // the entrant it was on (found by its row's bytes), wherever its row now is.
    void reload() {
        races_ = session_.races();
        const auto named = std::find_if(races_.begin(), races_.end(),
                                        [&](const auto& r) { return r.name == race_name_; });
        if (named != races_.end()) {
            race_at_ = static_cast<int>(named - races_.begin());
        } else if (!races_.empty()) {
            // The race has gone from the card: the one now in its place.
            race_at_ = std::clamp(race_at_, 0, static_cast<int>(races_.size()) - 1);
            race_name_ = races_[race_at_].name;
        }
        // The order matters from here: the prices come from the new race_, rows_ points into it
        // and takes the prices, and the layout is measured on it. Until rows_ is rebuilt its
        // pointers are stale, so nothing in between may use current().
        race_ = session_.race_named(race_name_);
        prices_ = priced(race_, session_.pricing());
        rows_ = rows_of(race_, prices_);
        layout_ = layout_of(race_, session_.staking().has_value());
        const int line = marked_.empty() ? 0 : session_.line_of(marked_, marked_line_);
        choose_line(line, chosen_);
        // A message already set, such as the outcome of a change, goes before the race's warnings.
        if (status_.empty()) status_ = warning_text(race_.warnings);
        dirty_ = true;
    }

    // Another program may have changed the card: read again where the store says it has.
    void look_again() {
        const card::CardSession::Reading reading = session_.read_again();
        switch (reading) {
            case card::CardSession::Reading::same:
                return;
            case card::CardSession::Reading::read_again:
                status_ = "The card changed on disk, and has been read again.";
                break;
            case card::CardSession::Reading::refused:
                status_ = refused_text();
                break;
            case card::CardSession::Reading::gone:
                status_ = shown("The card is gone: nothing is at " + session_.source() +
                                " now (moved away or deleted). Nothing is made in its place; "
                                "the board shows the card as it last read.");
                break;
            case card::CardSession::Reading::unreadable:
                status_ = shown("The card cannot be read now: " + session_.why_unread());
                break;
        }
        // Said once for each state the card is found in.
        if (reading == told_) {
            if (reading != card::CardSession::Reading::read_again) status_.clear();
        }
        // read_again is stored as same, so each further change on disk is told anew, while
        // refused, gone or unreadable sounds once and stays quiet for as long as the same state is
        // found again.
        told_ = reading == card::CardSession::Reading::read_again ? card::CardSession::Reading::same
                                                                  : reading;
        if (status_.empty()) return;
        pc_.tone(kAlertHz, kAlertTicks);
        reload();
        draw();
    }

    kit::Text refused_text() const {
        const auto& faults = session_.faults();
        std::string text = "The card no longer reads as --rate reads it: " +
                           (faults.empty() ? std::string() : faults.front());
        if (faults.size() > 1) text += " (and " + std::to_string(faults.size() - 1) + " more)";
        return shown(text + ". Nothing is written to it until it does.");
    }

    // --- The mark ----------------------------------------------------------------------------

    void choose_line(int line, int fallback) {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (line > 0 && rows_[i].entrant->line == line) return choose(static_cast<int>(i));
        choose(fallback);
    }

    // First the row is clamped to the list, then first_ is moved so that the row is in view, then
    // first_ is held back so that the window is not left part empty. If the window held 10 of 14
    // rows, choosing row 12 from first_ 0 would give the range 3 to 12 and so first_ 3, which the
    // limit of 14 - 10 = 4 lets stand. An empty list leaves chosen_ at 0 and no mark.
    void choose(int row) {
        const int last = std::max(0, static_cast<int>(rows_.size()) - 1);
        chosen_ = std::clamp(row, 0, last);
        first_ = std::clamp(first_, std::max(0, chosen_ - kBoardRows + 1), chosen_);
        first_ = std::clamp(first_, 0, std::max(0, static_cast<int>(rows_.size()) - kBoardRows));
        // The bytes are taken along with the line, so that a later reload() can find the entrant
        // even when its line number has changed.
        if (const BoardRow* r = current()) {
            marked_line_ = r->entrant->line;
            marked_ = session_.row_bytes(marked_line_);
        } else {
            marked_.clear();
        }
    }

    // Null on an empty list, which the commands on a row test for first. The pointer is good until
    // the next reload().
    const BoardRow* current() const {
        return rows_.empty() ? nullptr : &rows_[static_cast<size_t>(chosen_)];
    }

    // --- From race to race -------------------------------------------------------------------

    void go_to_race(int at) {
        if (races_.empty()) return;
        if (at < 0 || at >= static_cast<int>(races_.size())) {
            status_ = at < 0 ? "This is the card's first race." : "This is the card's last race.";
            return;
        }
        race_at_ = at;
        race_name_ = races_[at].name;
        // The race at hand is where the animals typed in go from now on.
        session_.choose_race(race_name_);
        chosen_ = first_ = 0;
        // The old race's mark is dropped before the reload, or reload() would look for its bytes
        // and not start at the top row.
        marked_.clear();
        status_.clear();
        reload();
        choose(0);
    }

    // Within a long race a page moves the mark by a window's worth, cut at the ends by choose();
    // going down from the last row, or up from the first, the next press changes the race. A race
    // that fits the window changes at once.
    void page(int way) {
        const int last = static_cast<int>(rows_.size()) - 1;
        const bool long_race = static_cast<int>(rows_.size()) > kBoardRows;
        if (long_race && (way > 0 ? chosen_ < last : chosen_ > 0))
            choose(chosen_ + way * kBoardRows);
        else
            go_to_race(race_at_ + way);
    }

    // --- The keys ----------------------------------------------------------------------------

    // False once the user leaves.
    bool act(const pc::Key& key) {
        // Extended keys are dealt with first and always return, so a scan code is never taken for
        // a letter below.
        const auto move =
            std::find_if(std::begin(kMoveKeys), std::end(kMoveKeys),
                         [&](const MoveKey& k) { return key.extended() && k.scan == key.scan; });
        if (move != std::end(kMoveKeys)) {
            choose(chosen_ + move->rows);
            return true;
        }
        if (key.extended()) {
            if (key.scan == pc::scan::PgDn) page(1);
            if (key.scan == pc::scan::PgUp) page(-1);
            if (key.scan == pc::scan::Del) withdraw();
            return true;
        }
        const uint8_t ch = key.ch >= 'a' && key.ch <= 'z' ? key.ch - 32 : key.ch;
        switch (ch) {
            case kEsc:
            case 'Q':
                return false;
            case ']':
                go_to_race(race_at_ + 1);
                break;
            case '[':
                go_to_race(race_at_ - 1);
                break;
            case 'L':
                if (auto at = choose_race(pc_, windows_, look_, session_.races(), race_at_))
                    go_to_race(*at);
                break;
            case 'S':
                scratch();
                break;
            case kEnter:
            case 'E':
                edit();
                // edit() closes the board's window before the hook runs; if it could not be opened
                // again there is nothing to draw on, and the board ends.
                if (!windows_open_) return false;
                break;
            case 'M':
                price(card::kMorningLineColumn, 'M', "Morning line of ");
                break;
            case 'O':
                price(card::kOddsColumn, 'O', "Tote's odds of ");
                break;
            case 'B':
                bet();
                break;
            case 'X':
                exotics();
                break;
            case 'R':
                result();
                break;
            case 'P':
                print();
                break;
            default:
                status_ = "The keys are below; Esc or Q goes to the menu.";
        }
        return true;
    }

    // The outcome of a change: the board as the card now holds it, and a word on the status
    // line (with the alert where the change was refused).
    void changed(const std::string& why, const kit::Text& done, int line) {
        // An empty why means that nothing was refused. line is the row to mark afterwards, or 0
        // for none, in which case the mark stays at the same index: after a withdrawal that is the
        // entrant below, or the new last one.
        status_.clear();
        if (line > 0) marked_line_ = line;
        if (why.empty()) {
            marked_.clear();  // the row's bytes are new: found by its line
            status_ = done;
        } else {
            status_ = shown("Not changed: " + why);
            if (!session_.faults().empty()) status_ = refused_text();
            pc_.tone(kAlertHz, kAlertTicks);
        }
        const int at = chosen_;
        reload();
        if (why.empty()) choose_line(line, at);
    }

    void scratch() {
        const BoardRow* r = current();
        if (!r) return;
        const card::Entrant& e = *r->entrant;
        // S works both ways: Y goes in the column for a running entrant, and a blank for a
        // scratched one.
        const bool scratching = !e.scratched;
        const card::RowChange change{
            e.line, {{std::string(card::kScratchedColumn), scratching ? "Y" : ""}}};
        // Copied out, since e lies in race_, which changed() replaces.
        const kit::Text name = shown(e.name);
        const int line = e.line;
        changed(session_.change({&change, 1}), (scratching ? "Scratched: " : "Restored: ") + name,
                line);
    }

    void withdraw() {
        const BoardRow* r = current();
        if (!r) return;
        const card::Entrant& e = *r->entrant;
        if (!prompts_.yes("Withdraw " + shown(e.name) + " from the card? (Y/N)")) {
            status_.clear();
            return;
        }
        const card::RowChange change{e.line, {}, true};
        const kit::Text name = shown(e.name);
        changed(session_.change({&change, 1}), "Withdrawn: " + name, 0);
    }

    void edit() {
        const BoardRow* r = current();
        if (!r || !hooks_.edit) return;
        const int line = r->entrant->line;
        auto values = session_.row_at(line);
        if (!values) {
            changed("that row is not yet on the card", {}, line);
            return;
        }
        // An edit the card refused comes back as it was typed, onto the row as it is now: what
        // the user changed, over what another program changed meanwhile.
        if (pending_ && pending_->line == line)
            for (auto& [column, value] : *values)
                for (const card::CardValue& v : pending_->typed)
                    if (v.column == column && v.value != pending_->was(column)) value = v.value;
        const auto before = *values;
        // The hook gets the screen without the board's window. From here on only the line copied
        // above is used, not r.
        close();
        const std::optional<card::CardRow> edited = hooks_.edit(*values);
        std::string why;
        kit::Text done;
        if (edited) {
            card::RowChange change{line, {}};
            for (const card::CardValue& v : *edited) change.values.emplace_back(v.column, v.value);
            why = session_.change({&change, 1});
            done = "Changed on the card";
            pending_.reset();
            if (!why.empty()) {
                pending_ = Pending{line, before, *edited};
                why += ". Enter brings back what you typed";
            }
        } else {
            // why is still empty here, so changed() treats this like a success: it reloads and
            // shows the word, though nothing was written. pending_ is left alone.
            done = "Left as it was";
        }
        if (!open()) return;
        changed(why, done, line);
    }

    // M and O: a price typed for the marked entrant (blank: none).
    void price(std::string_view column, char key, std::string_view asked) {
        const BoardRow* r = current();
        if (!r) return;
        const card::Entrant e = *r->entrant;
        const kit::Text prompt = kit::Text(asked) + fitted(shown(e.name), 24).substr(0, 24);
        const auto typed = prompts_.ask(trim_right(prompt) + " (5-2, 3.50; none: blank): ", 9,
                                        offered(key, e.line));
        if (!typed) return;
        if (!typed->empty()) {
            // Read only to test it: what goes on the card is the text as typed, so 5-2 stays 5-2.
            // A blank skips the test and empties the column.
            auto odds = odds::read_odds(*typed);
            if (auto* why = std::get_if<std::string>(&odds)) {
                keep_typed(key, e.line, *typed);
                changed(*why, {}, e.line);
                return;
            }
        }
        const card::RowChange change{e.line, {{std::string(column), *typed}}};
        const std::string why = session_.change({&change, 1});
        if (!why.empty()) keep_typed(key, e.line, *typed);
        const kit::Text what = key == 'M' ? "Morning line" : "Tote's odds";
        changed(why,
                typed->empty() ? "No " + kit::Text(key == 'M' ? "morning line" : "tote's odds") +
                                     ": " + shown(e.name)
                               : what + " " + *typed + ": " + shown(e.name),
                e.line);
    }

    // B: the amount staked on the marked starter to win (blank: none), for the report.
    void bet() {
        const BoardRow* r = current();
        if (!r) return;
        const card::Entrant e = *r->entrant;
        if (e.scratched) {
            status_ = "A scratched entrant does not run: no bet on it.";
            return;
        }
        const kit::Text prompt = "Bet to win on " + fitted(shown(e.name), 24).substr(0, 24);
        const std::string held = e.bet ? card::amount_text(*e.bet) : std::string();
        // An amount refused before is offered ahead of the one the card holds. offered() forgets
        // what it gives out, so Esc at the prompt drops the refused amount for good.
        const std::string again = offered('B', e.line);
        const auto typed = prompts_.ask(trim_right(prompt) + " ($20, 12.50; none: blank): ", 10,
                                        again.empty() ? held : again);
        if (!typed) return;
        std::string value;
        if (!typed->empty()) {
            const auto amount = card::read_amount(*typed);
            if (!amount) {
                keep_typed('B', e.line, *typed);
                changed(
                    "a bet is an amount above 0 with at most two decimals, such as 20 or "
                    "12.50",
                    {}, e.line);
                return;
            }
            // Unlike the odds, the amount is written in amount_text()'s form, not as typed; a
            // blank leaves value empty, which clears the column.
            value = card::amount_text(*amount);
        }
        const card::RowChange change{e.line, {{std::string(card::kBetColumn), value}}};
        const std::string why = session_.change({&change, 1});
        if (!why.empty()) keep_typed('B', e.line, *typed);
        changed(why,
                value.empty() ? "No bet: " + shown(e.name)
                              : "Bet " + value + " to win: " + shown(e.name),
                e.line);
    }

    // X: the race's exotics in a window of their own, until a key.
    void exotics() {
        if (race_.placings.size() < 2) {
            status_ = "A race of fewer than two starters has no exotics.";
            return;
        }
        // This comes before session_.pricing(), so that the pricing is taken after the probables
        // were read. A fault does not stop the list; it is told in the last lines.
        const std::string pays_fault = session_.read_pays_again();
        card::Pricing pricing = session_.pricing();
        if (pricing.exotics <= 0) pricing.exotics = kExoticsShown;
        pricing.exotics = std::min(pricing.exotics, kExoticsShown);
        std::vector<int> numbers;
        // numbers and prices_.chances both follow race_.placings, so one index means one starter
        // in both.
        for (const card::Placing& p : race_.placings) numbers.push_back(p.entrant.post);
        const card::RaceExotics listed =
            card::race_exotics(race_name_, prices_.chances, numbers, pricing);
        std::vector<kit::Text> lines;
        lines.push_back(shown("Race " + race_name_ +
                              ": the likeliest, their chances and the fair price of $2"));
        lines.emplace_back();
        std::vector<std::pair<std::string, const std::vector<card::ExoticView>*>> columns = {
            {"Exacta", &listed.exactas}, {"Quinella", &listed.quinellas}};
        if (!listed.trifectas.empty()) columns.push_back({"Trifecta", &listed.trifectas});
        for (const std::string& l : card::exotics_table(columns, '-')) lines.push_back(l);
        // The daily double with the card's next race, where there is one.
        if (race_at_ + 1 < static_cast<int>(races_.size())) {
            const card::Race next = session_.race_named(races_[race_at_ + 1].name);
            // Only the race directly after this one in races_ is looked at, and one without
            // starters gives no double. It is priced here, as prices_ holds the race shown and no
            // other.
            if (!next.placings.empty()) {
                const card::PricedRace next_prices = priced(next, session_.pricing());
                std::vector<int> next_numbers;
                for (const card::Placing& p : next.placings) next_numbers.push_back(p.entrant.post);
                const auto doubles = card::daily_doubles(prices_.chances, numbers,
                                                         next_prices.chances, next_numbers, 4);
                lines.emplace_back();
                lines.push_back(shown("Daily double with race " + next.name + ":"));
                // The first column takes the odd one: three doubles give half = (3 + 1) / 2 = 2,
                // so two and one. A single double leaves second empty, and its column is left out.
                const size_t half = (doubles.size() + 1) / 2;
                const std::vector<card::ExoticView> first(doubles.begin(), doubles.begin() + half),
                    second(doubles.begin() + half, doubles.end());
                std::vector<std::pair<std::string, const std::vector<card::ExoticView>*>> both = {
                    {"Double", &first}};
                if (!second.empty()) both.push_back({"Double", &second});
                for (const std::string& l : card::exotics_table(both, '/')) lines.push_back(l);
            }
        }
        if (!listed.overlays.empty()) {
            std::string said = "Exacta overlays by the tote's probables:";
            for (const card::ExoticView& e : listed.overlays) {
                char item[64];
                std::snprintf(item, sizeof item, " %d-%d $%s (%.2f)", e.numbers[0], e.numbers[1],
                              card::amount_text(*e.pays).c_str(), *e.value());
                said += item;
            }
            lines.emplace_back();
            for (const kit::Text& l : wrapped(shown(said), 76)) lines.push_back(l);
        }
        if (!pays_fault.empty()) {
            lines.emplace_back();
            for (const kit::Text& l :
                 wrapped(shown("The probables could not be read again: " + pays_fault), 76))
                lines.push_back(l);
        }
        show_window(lines);
    }

    // Lines in a window over the whole screen's width, until a key.
    void show_window(std::vector<kit::Text> lines) {
        constexpr int kMostLines = 19;
        // Lines past the 19th are dropped: 19 + 4 gives a height of 23 and top (25 - 23) / 2 = 1.
        // The 4 are the frame's two rows, a blank row and the row that asks for a key.
        if (static_cast<int>(lines.size()) > kMostLines) lines.resize(kMostLines);
        const int16_t height = static_cast<int16_t>(lines.size() + 4);
        const int16_t top = static_cast<int16_t>(std::max(1, (25 - height) / 2));
        const int16_t below = windows_.window_count();
        windows_.OPENWIN(top, 1, height, 80, look_.attr, look_.frame, 0, 0);
        if (windows_.window_count() == below) return;
        for (size_t i = 0; i < lines.size(); ++i)
            windows_.WINPRINT(static_cast<int16_t>(i + 1), 2, fitted(lines[i], 76));
        windows_.WINCENTER(static_cast<int16_t>(lines.size() + 2),
                           "Any key goes back to the board");
        pc_.wait_key();
        windows_.REMOVEWIN();
        drawn_layout_.reset();
    }

    // What was typed for the prompt of `key` before, where a change refused it.
    std::string offered(char key, int line) {
        const auto at =
            std::find_if(refused_typed_.begin(), refused_typed_.end(),
                         [&](const Typed& t) { return t.key == key && t.line == line; });
        if (at == refused_typed_.end()) return {};
        // The text is handed out once and forgotten here; if the answer is refused again,
        // keep_typed() puts it back. Both the key and the line must match, so a price refused for
        // one line is not offered for another.
        std::string text = std::move(at->text);
        refused_typed_.erase(at);
        return text;
    }

    void keep_typed(char key, int line, const std::string& text) {
        refused_typed_.erase(std::remove_if(refused_typed_.begin(), refused_typed_.end(),
                                            [&](const Typed& t) { return t.key == key; }),
                             refused_typed_.end());
        refused_typed_.push_back({key, line, text});
    }

    static kit::Text trim_right(kit::Text t) {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }

    // The result: the finishing order by post, and what the winner paid.
    void result() {
        if (race_.placings.empty()) return;
        // Saved for the mark: a result concerns the race, not the chosen row, and changed() puts
        // the mark back on this line.
        const int line = line_of_chosen();
        std::string order_given = finish_order(race_);
        std::string paid_given;
        if (!order_given.empty()) {
            // A race already settled: what it holds, and a question before it goes.
            const card::Entrant* winner = winner_of(race_);
            kit::Text held = "Race " + shown(race_name_) + " has its result: " + order_given;
            if (winner) {
                held += ", won by " + shown(winner->name);
                if (winner->win_odds) {
                    paid_given = odds::decimal_text(*winner->win_odds);
                    held += " at " + paid_given;
                }
            }
            if (!prompts_.yes(held + ". Change it? (Y/N)")) {
                status_.clear();
                return;
            }
        }
        std::string offer = offered('R', 0);
        const auto order = prompts_.ask("Finish by post, first to last (4 2 7): ", 30,
                                        offer.empty() ? order_given : offer);
        if (!order) return;
        // Pointers into race_.placings, compared by address further down, so race_ must not be
        // reloaded until the changes are built.
        std::vector<const card::Entrant*> finish;
        std::string word;
        auto refuse = [&](const std::string& why) {
            keep_typed('R', 0, *order);
            changed(why, {}, line);
        };
        // The loop runs one step past the end, where c is a blank, so the last number is closed
        // like the others: 4 2 7 has five characters, and post 7 is added at i = 5. Commas and
        // dashes part the posts as well, and repeated ones are passed over since word is empty.
        for (size_t i = 0; i <= order->size(); ++i) {
            const char c = i < order->size() ? (*order)[i] : ' ';
            if (c >= '0' && c <= '9') {
                word += c;
                continue;
            }
            if (c != ' ' && c != ',' && c != '-')
                return refuse("the finish is the posts in order, such as 4 2 7");
            if (word.empty()) continue;
            // At most four digits reach stoi, so a long run of digits cannot make it throw for
            // being out of range.
            const int post = std::stoi(word.substr(0, 4));
            word.clear();
            const card::Entrant* found = nullptr;
            int alike = 0;
            for (const card::Placing& p : race_.placings)
                if (p.entrant.post == post) {
                    found = &p.entrant;
                    ++alike;
                }
            // A post must name exactly one starter, and a starter may be named only once.
            // Scratched entrants are not in placings, so a post that only they have is refused as
            // unknown.
            if (alike != 1 || std::find(finish.begin(), finish.end(), found) != finish.end())
                return refuse(alike == 0  ? "no starter has post " + std::to_string(post)
                              : alike > 1 ? "two starters have post " + std::to_string(post)
                                          : "post " + std::to_string(post) + " is named twice");
            finish.push_back(found);
        }
        if (finish.empty() && order_given.empty()) {
            status_ = "No result given: the card is as it was.";
            return;
        }
        // An empty order over a result already held means to clear it, which is asked about once
        // more.
        if (finish.empty() &&
            !prompts_.yes("Clear the result of race " + shown(race_name_) + "? (Y/N)")) {
            status_.clear();
            return;
        }
        std::string paid;
        kit::Text said;
        if (!finish.empty()) {
            const std::string offer_paid = offered('W', 0);
            const auto given =
                prompts_.ask("Winner paid: $8.40 for $2, 7-5, or 2.40 decimal (blank: not known) ",
                             8, offer_paid.empty() ? paid_given : offer_paid);
            // Esc here gives up the whole result, the finish included; a blank goes on without
            // odds.
            if (!given) return;
            if (!given->empty()) {
                auto read = odds::read_paid(*given);
                if (auto* why = std::get_if<std::string>(&read)) {
                    keep_typed('R', 0, *order);
                    keep_typed('W', 0, *given);
                    changed(*why, {}, line);
                    return;
                }
                const odds::Paid p = std::get<odds::Paid>(read);
                // paid is the decimal odds as text, whichever way they were typed; for a payout,
                // said repeats what was typed beside them.
                paid = odds::decimal_text(p.decimal);
                said = p.payout ? "; paid " + kit::trimmed(*given) + " for $2: odds " + paid
                                : "; paid odds " + paid;
            }
        }
        std::vector<card::RowChange> changes;
        // Every starter gets a change, not just those named: one left out gets a blank finish, and
        // all but the first get blank winning odds, so nothing of an older result stays on them.
        // For 4 2 7, post 2 is at index 1 and gets place 2.
        for (const card::Placing& p : race_.placings) {
            const auto at = std::find(finish.begin(), finish.end(), &p.entrant);
            const std::string place =
                at == finish.end() ? std::string() : std::to_string(at - finish.begin() + 1);
            changes.push_back({p.entrant.line,
                               {{std::string(card::kFinishColumn), place},
                                {std::string(card::kWinOddsColumn), place == "1" ? paid : ""}}});
        }
        const std::string why = session_.change(changes);
        if (!why.empty()) {
            keep_typed('R', 0, *order);
            if (!paid.empty()) keep_typed('W', 0, paid);
        }
        changed(why, finish.empty() ? kit::Text("Result cleared") : "Result kept: " + *order + said,
                line);
    }

    void print() {
        if (!hooks_.print) return;
        // The hook gets the race as last reloaded, and what it returns becomes the status text.
        status_ = hooks_.print(race_);
    }

    int line_of_chosen() const {
        const BoardRow* r = current();
        return r ? r->entrant->line : 0;
    }

    pc::Machine& pc_;
    kit::WindowStack& windows_;
    const BoardLook& look_;
    card::CardSession& session_;
    const BoardHooks& hooks_;
    std::string_view program_;
    Prompts prompts_;
    std::vector<card::RaceSummary> races_;
    int race_at_ = 0;
    std::string race_name_;
    card::Race race_;
    std::vector<BoardRow> rows_;
    card::PricedRace prices_;
    Layout layout_;
    // The layout whose heading is on the screen; empty means that the heading must be written.
    std::optional<Layout> drawn_layout_;
    int chosen_ = 0, first_ = 0;
    std::string marked_;  // the marked entrant's row, as its bytes were
    int marked_line_ = 0;
    kit::Text status_;
    bool windows_open_ = false;
    bool dirty_ = true;
    card::CardSession::Reading told_ = card::CardSession::Reading::same;
    std::vector<Typed> refused_typed_;
    // An edit refused: the row's line, its values as the edit began, and what was typed.
    struct Pending {
        int line;
        std::vector<std::pair<std::string, std::string>> values;
        card::CardRow typed;
        // The value a column had when the edit began, blank for a column not held then. edit()
        // carries over a typed value only where it differs from this: if the odds were 3-1 and 4-1
        // was typed while another program changed the morning line, the form comes back with 4-1
        // and the new morning line.
        std::string was(std::string_view column) const {
            for (const auto& [c, v] : values)
                if (c == column) return v;
            return {};
        }
    };
    std::optional<Pending> pending_;
};

}  // namespace

// The title windows' frame and shadow; the leaders in red as the colour title's name, or
// reversed on a monochrome screen; the row the keys act on bright on blue, or bright.
BoardLook board_look(bool colour) {
    if (colour) return {kit::MAKEATTR(0, 7), kit::MAKEATTR(4, 7), kit::MAKEATTR(15, 1), 2, 1};
    return {kit::MAKEATTR(0, 7), kit::MAKEATTR(7, 0), kit::MAKEATTR(15, 0), 2, 1};
}

void show_race_board(pc::Machine& pc, kit::WindowStack& windows, const BoardLook& look,
                     card::CardSession& session, const BoardHooks& hooks,
                     std::string_view program) {
    // The board lives for this one call: refused texts and a pending edit are forgotten when it
    // returns, while the race chosen has been passed to the session.
    Board board(pc, windows, look, session, hooks, program);
    board.run();
}

}  // namespace board
