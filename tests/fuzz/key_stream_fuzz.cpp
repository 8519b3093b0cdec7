#include "tests/fuzz/key_stream_fuzz.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "card/card_session.h"
#include "card/race_card.h"
#include "pc/headless.h"
#include "pc/program_exit.h"
#include "pc/view_rows.h"
#include "shell/all_programs.h"
#include "shell/assembly.h"

namespace fuzz {
namespace {

using pc::Key;

constexpr uint8_t kScanPrefix = 0x00, kCharPrefix = 0xFE, kTypeAhead = 0xFF;
constexpr uint8_t kFirstWeighted = 0x80;
constexpr int kWeightedBytes = kCharPrefix - kFirstWeighted;

// The keys behind bytes 0x80-0xFD and how many byte values each gets: the keys that move
// through the forms and answer the programs' questions come up most.
struct Weighted {
    Key key;
    int bytes;
};
constexpr Key ext(uint8_t scan) {
    return Key::extended_key(scan);
}
constexpr Key chr(char c) {
    return Key::character(static_cast<uint8_t>(c));
}
namespace s = pc::scan;
// clang-format off
constexpr Weighted kWeightedKeys[] = {
    {ext(s::Up), 8}, {ext(s::Down), 8}, {ext(s::Left), 6}, {ext(s::Right), 6},
    {ext(s::Home), 3}, {ext(s::End), 3}, {ext(s::Ins), 3}, {ext(s::Del), 3},
    {ext(s::PgUp), 1}, {ext(s::PgDn), 1},
    {ext(59), 1}, {ext(60), 1}, {ext(61), 1}, {ext(62), 1}, {ext(63), 1},   // F1-F10
    {ext(64), 1}, {ext(65), 1}, {ext(66), 1}, {ext(67), 1}, {ext(68), 1},
    {chr('\r'), 10}, {chr('\x1b'), 6}, {chr('\b'), 5}, {chr('\t'), 1},
    {chr('1'), 3}, {chr('2'), 3}, {chr('3'), 3}, {chr('4'), 3},             // the menu
    {chr('0'), 2}, {chr('5'), 2}, {chr('6'), 2}, {chr('7'), 2}, {chr('8'), 2}, {chr('9'), 2},
    {chr('Y'), 5}, {chr('N'), 5}, {chr('y'), 2}, {chr('n'), 2},
    {chr('.'), 2}, {chr(':'), 2}, {chr(' '), 2}, {chr('-'), 1}, {chr('/'), 1},
    {chr('M'), 1}, {chr('F'), 1}, {chr('U'), 1}, {chr('D'), 1}, {chr('S'), 1}, {chr('V'), 1},
};
// clang-format on

constexpr int weight_total() {
    int total = 0;
    for (const Weighted& w : kWeightedKeys) total += w.bytes;
    return total;
}
static_assert(weight_total() == kWeightedBytes, "the weights must fill bytes 0x80-0xFD");

constexpr auto kWeightedTable = [] {
    std::array<Key, kWeightedBytes> table{};
    size_t next = 0;
    for (const Weighted& w : kWeightedKeys)
        for (int n = 0; n < w.bytes; ++n) table[next++] = w.key;
    return table;
}();

// Where a finished print job went, picked by the key that started the printout: the spooler,
// a file in its place, a refusal with a reason in UTF-8, and texts too long for the bar.
const pc::PrintOutcome kPrintOutcomes[] = {
    {true, "the printer", ""},
    {true, "/home/user/harncap-order-sheets.txt", "lp: No default destination"},
    {false, "", "lp: Druckauftrag abgelehnt \xe2\x80\x93 \xc3\xbc\x62\x65rf\xc3\xbcllt"},
    {true, "/var/spool/" + std::string(120, 'd') + "/sheets.txt", std::string(150, 'w')},
};

// A check that failed, or a run that stopped making progress: ends the run.
struct Fault {
    std::string what;
};

// Longest a program may go between two keys read. The title sequence, between the colour
// answer and the menu, is the longest stretch: about 18 s. Device calls (video BIOS, ports,
// frames, tones, printer) stay near a hundred between two keys, and reads of the video status
// port near 15,000 (the title's windows, two reads a cell).
constexpr double kMaxSecondsPerKey = 60;
constexpr long kMaxDeviceCallsPerKey = 100'000;
constexpr long kMaxStatusReadsPerKey = 500'000;

// The headless PC, counting what the program does between two keys so that a loop that
// never asks for another one is reported instead of run for ever.
class FuzzPc : public pc::Headless {
  public:
    std::optional<Key> poll_key() override {
        auto key = Headless::poll_key();
        if (key) {
            ++keys_read;
            last_key = *key;
            clock_at_key_ = clock();
            calls_since_key_ = 0;
            status_reads_since_key_ = 0;
        }
        return key;
    }
    void present(const pc::Display& now) override {
        Headless::present(now);
        spend();
    }
    void frame_shown(const pc::Display& now) override { check_short_view(now); }
    void pause(const pc::Display& now, double seconds) override {
        Headless::pause(now, seconds);
        spend();
    }
    void sound(const pc::Display& now, const std::vector<pc::Note>& notes) override {
        Headless::sound(now, notes);
        spend();
    }
    void printer_write(std::string_view bytes) override {
        Headless::printer_write(bytes);
        spend();
    }
    pc::PrintOutcome printer_finish_job() override {
        Headless::printer_finish_job();
        return kPrintOutcomes[(last_key.ch + last_key.scan) % std::size(kPrintOutcomes)];
    }
    // Video BIOS calls and port writes are counted, not kept: nothing here reads them back.
    void record(const pc::Event&) override { spend(); }
    // So are reads of the status port, which the screen kit makes two of for every cell.
    FuzzPc() { reads_status_port_ = true; }
    uint8_t status_port() override {
        if (++status_reads_since_key_ > kMaxStatusReadsPerKey)
            throw Fault{"hang: more than " + std::to_string(kMaxStatusReadsPerKey) +
                        " reads of the video status port without reading a key"};
        return beam();
    }

    int keys_read = 0;
    Key last_key{};

  private:
    // On a terminal of 24 rows every frame leaves out a row with nothing but blanks and lines.
    void check_short_view(const pc::Display& now) {
        view_ = pc::view_of(now, view_);
        for (int c = 1; c <= pc::kColumns; ++c) {
            const uint8_t ch = now.ch(view_.left_out, c);
            if (ch != ' ' && ch != 0 && ch != 255 && (ch < 179 || ch > 218))
                throw Fault{"on 24 rows, row " + std::to_string(view_.left_out) +
                            " is left out with \"" + pc::cells_text(now, view_.left_out, 1, 80) +
                            "\" on it"};
        }
    }
    pc::RowView view_;

    void spend() {
        if (clock() - clock_at_key_ > kMaxSecondsPerKey)
            throw Fault{"hang: more than " + std::to_string(static_cast<int>(kMaxSecondsPerKey)) +
                        " s of pauses and tones without reading a key"};
        if (++calls_since_key_ > kMaxDeviceCallsPerKey)
            throw Fault{"hang: more than " + std::to_string(kMaxDeviceCallsPerKey) +
                        " device calls without reading a key"};
    }
    double clock_at_key_ = 0;
    long calls_since_key_ = 0;
    long status_reads_since_key_ = 0;
};

// Texts the checks look for are ASCII, so the row is read as it stands in video memory.
bool row_has(const pc::Display& d, int row, std::string_view text) {
    return pc::cells_text(d, row, 1, pc::kColumns).find(text) != std::string::npos;
}

bool menu_waiting(const shell::Context& p, const pc::Display& d) {
    for (int k = 0; k < 4; ++k)
        if (!row_has(d, 9 + k, p.edition.menu_lines[k])) return false;
    return true;
}

// What must hold whenever the program waits for a key.
void check_waiting_program(shell::Context& p, const pc::Display& d) {
    const int windows = p.screen.windows.window_count();
    if (windows < 0 || windows >= kit::WindowStack::kEntries)
        throw Fault{"window count " + std::to_string(windows) + " outside the window table"};
    if (windows != 0 && menu_waiting(p, d))
        throw Fault{"the main menu waits with " + std::to_string(windows) + " window(s) open"};

    const forms::FormEngine& form = p.forms;
    for (int n = 1; n <= form.field_count(); ++n) {
        const auto& text = form.texts()[n];
        if (static_cast<int>(text.size()) != form.field(n).len)
            throw Fault{"field " + std::to_string(n) + " of screen " +
                        std::to_string(form.shown_screen()) + " holds " +
                        std::to_string(text.size()) + " characters, not " +
                        std::to_string(form.field(n).len) + ": \"" + text + "\""};
    }
    if (form.field_count() > 0 &&
        (form.current_field() < 1 || form.current_field() > form.field_count()))
        throw Fault{"current field " + std::to_string(form.current_field()) + " of " +
                    std::to_string(form.field_count())};
}

// The rating on row 19 as the entry loop shows it: the number after the rating text.
std::optional<int> rating_shown(const pc::Display& d) {
    const std::string row = pc::cells_text(d, 19, 1, pc::kColumns);
    const size_t is = row.rfind(" is");
    if (is == std::string::npos) return std::nullopt;
    try {
        return std::stoi(row.substr(is + 3));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The card file of a run with --card, in memory, and what must hold of it whenever the
// program waits: it reads as a card, it only ever gained whole rows, one per animal kept,
// each rating as the screen showed it when the row went out.
class MemoryCard {
  public:
    explicit MemoryCard(const card::CardRules& rules) : rules_(rules) {}

    // The store a CardSession keeps the card in; `shown` reads the screen's rating as each row
    // goes out.
    std::unique_ptr<card::CardStore> store(std::function<std::optional<int>()> shown) {
        struct Store : card::CardStore {
            MemoryCard& card;
            std::function<std::optional<int>()> shown;
            Store(MemoryCard& c, std::function<std::optional<int>()> s)
                : card(c), shown(std::move(s)) {}
            std::string read(std::string& text) override {
                text = card.file_;
                return {};
            }
            card::StoreChange append(
                const std::function<std::string(std::string_view)>& more) override {
                const std::string bytes = more(card.file_);
                if (bytes.empty()) return {};
                card.file_.append(bytes);
                if (card.started_) card.shown_.push_back(shown());
                return {};
            }
            card::StoreChange replace(
                const std::function<std::optional<std::string>(std::string_view)>&,
                std::string*) override {
                return {"a card kept by key strokes alone is never rewritten"};
            }
        };
        return std::make_unique<Store>(*this, std::move(shown));
    }
    // The header is written: from here on, rows.
    void started() {
        started_ = true;
        seen_ = file_;
    }

    void check(const card::CardSession& session) {
        if (file_ == seen_) return;
        const auto read = card::read_card(file_, "card.csv", rules_, card::Entrants::may_be_none);
        if (auto* faults = std::get_if<std::vector<std::string>>(&read))
            throw Fault{"the card file no longer reads: " + faults->front()};
        if (file_.compare(0, seen_.size(), seen_) != 0) {
            // The race board changed a row (scratched, corrected, withdrawn, priced, settled):
            // the card reads, and from here on its rows are no longer one per animal kept.
            changed_ = true;
            seen_ = file_;
            return;
        }
        int rows = 0;
        for (const card::Race& r : std::get<std::vector<card::Race>>(read))
            rows += static_cast<int>(r.placings.size() + r.scratched.size());
        if (!changed_ && (rows != session.kept() || rows != static_cast<int>(shown_.size())))
            throw Fault{"the card holds " + std::to_string(rows) + " rows after " +
                        std::to_string(session.kept()) + " kept"};
        // The new rows alone under the header, against the ratings the screen showed.
        std::string added = file_.substr(0, file_.find('\n') + 1);
        added.append(file_, seen_.size());
        std::vector<int> rated;
        const auto added_read = card::read_card(added, "card.csv", rules_);
        for (const card::Race& r : std::get<std::vector<card::Race>>(added_read))
            for (const card::Placing& p : r.placings) rated.push_back(p.entrant.breakdown.rating());
        std::vector<int> shown;
        for (size_t i = shown_.size() - rated.size(); i < shown_.size(); ++i) {
            if (!shown_[i]) throw Fault{"a row was kept with no rating on the screen"};
            shown.push_back(*shown_[i]);
        }
        std::sort(rated.begin(), rated.end());
        std::sort(shown.begin(), shown.end());
        if (rated != shown)
            throw Fault{"the card rates the animal " + std::to_string(rated.back()) +
                        ", the screen showed " + std::to_string(shown.back())};
        seen_ = file_;
    }

  private:
    const card::CardRules& rules_;
    std::string file_;
    std::string seen_;
    bool started_ = false;
    bool changed_ = false;
    std::vector<std::optional<int>> shown_;  // at each row written
};

}  // namespace

std::vector<std::vector<Key>> decode_key_stream(std::span<const uint8_t> data) {
    std::vector<std::vector<Key>> groups;
    bool type_ahead = false;
    auto add = [&](Key key) {
        if (!type_ahead || groups.empty()) groups.emplace_back();
        groups.back().push_back(key);
    };
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t b = data[i];
        if (b == kTypeAhead) {
            type_ahead = !type_ahead;
            if (type_ahead) groups.emplace_back();
        } else if (b == kScanPrefix || b == kCharPrefix) {
            if (++i == data.size()) break;
            add(b == kScanPrefix ? Key::extended_key(data[i]) : Key::character(data[i]));
        } else if (b >= kFirstWeighted) {
            add(kWeightedTable[b - kFirstWeighted]);
        } else {
            add(Key::character(b == '\n' ? '\r' : b));
        }
    }
    std::erase_if(groups, [](const auto& g) { return g.empty(); });
    return groups;
}

const std::vector<const shell::Deliverable*>& deliverables() {
    return shell::all_programs();
}

const shell::Deliverable* deliverable_named(std::string_view name) {
    for (const shell::Deliverable* d : deliverables())
        if (d->edition.program_name == name) return d;
    return nullptr;
}

StreamRun run_key_stream(const shell::Deliverable& deliverable, std::span<const uint8_t> data,
                         WithCard with_card) {
    const auto groups = decode_key_stream(data);
    const shell::Edition& edition = deliverable.edition;
    FuzzPc headless;
    std::optional<MemoryCard> memory;
    std::optional<card::CardSession> card;
    shell::StartChoice start;
    // Set once the program is put together: the screen a row is written from.
    const pc::Machine* machine = nullptr;
    if (with_card == WithCard::in_memory && deliverable.card_rules) {
        memory.emplace(*deliverable.card_rules);
        auto started = card::CardSession::start(
            "card.csv", std::nullopt, *deliverable.card_rules,
            memory->store([&] { return rating_shown(machine->display()); }));
        card.emplace(std::move(std::get<card::CardSession>(started)));
        memory->started();
        start.card = &*card;
    }
    shell::Assembly assembly(headless, deliverable, start);
    machine = &assembly.machine;
    shell::Program& program = assembly.program;

    StreamRun run;
    size_t next = 0;
    headless.on_idle = [&](pc::Headless& h, const pc::Display& d) {
        check_waiting_program(program.context(), d);
        if (card) {
            memory->check(*card);
            if (row_has(d, 2, " -- Race ")) run.card_shown = true;
        }
        if (row_has(d, 19, "The rating of this")) run.rated = true;
        if (row_has(d, 25, edition.about_prompt)) run.about_shown = true;
        if (next == groups.size()) return false;
        for (Key key : groups[next]) h.press(key);
        ++next;
        return true;
    };
    try {
        program.run();
    } catch (const pc::ScriptEnd&) {
    } catch (const pc::ProgramExit& end) {
        run.exit_code = end.code;
        if (end.code != 0)
            run.fault =
                "the program ended with code " + std::to_string(end.code) + ": " + end.message;
        else if (const int open = program.context().screen.windows.window_count(); open != 1)
            run.fault = "the program ended with " + std::to_string(open) +
                        " windows open, not the farewell alone";
    } catch (const Fault& f) {
        run.fault = f.what;
    } catch (const std::exception& e) {
        run.fault = std::string("exception: ") + e.what();
    } catch (...) {
        run.fault = "an exception of unknown type";
    }
    run.keys_read = headless.keys_read;
    run.print_jobs = headless.print_jobs();
    if (card) {
        run.kept = card->kept();
        if (run.fault.empty()) try {
                memory->check(*card);
            } catch (const Fault& f) {
                run.fault = f.what;
            }
    }
    return run;
}

}  // namespace fuzz
