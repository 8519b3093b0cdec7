/*
 * Runs arbitrary bytes through a report over a history, a weights file, and a card that the board
 * and other hands change in turn. The three run functions return "" when their checks held, or a
 * sentence for the first that failed; a failure of the scratch files or streams themselves mostly
 * aborts instead. They share one scratch folder and empty it for their own use, so two of them
 * must not run at once in a process. The report and weights runs compare several readings of the
 * same bytes. The board run spends the tail of its input as a script of steps, and after a step
 * compares the open session with the file on disk.
 */
#include "tests/fuzz/file_fuzz.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "card/card_session.h"
#include "card/csv_table.h"
#include "card/history_file.h"
#include "card/rate_file.h"
#include "odds/weights.h"
#include "tests/fuzz/streams.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// A folder of the process's own for the files of each input, emptied before each and removed
// at the end: TMPDIR's where it is set (the tests' scratch folder), else in memory where the
// system has a file system there, as a card is synced at every change.
const fs::path& scratch() {
    // Made once, at the first call; later calls hand out the same path, which is why the folder
    // itself must outlast the emptying between inputs.
    static const fs::path dir = [] {
        // With an error_code, is_directory answers false where /dev/shm does not exist, rather
        // than throwing, and the choice falls through to /tmp.
        std::error_code e;
        const char* tmp = getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset; otherwise the folder would be made at
        // the root of the file system.
        const std::string base = tmp && *tmp ? tmp
                                 : fs::is_directory("/dev/shm", e) && access("/dev/shm", W_OK) == 0
                                     ? "/dev/shm"
                                     : "/tmp";
        // mkdtemp writes the unique name over the six X's in place, so it needs a string of its
        // own that it may change.
        std::string tmpl = base + "/handicap-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        return fs::path(tmpl);
    }();
    // Must stay below `dir`: exit undoes things in reverse order, so a handler registered after
    // `dir` was built runs before `dir` is destroyed and can still read it.
    static const bool removed_at_exit = [] {
        return std::atexit([] {
                   std::error_code e;
                   fs::remove_all(dir, e);
               }) == 0;
    }();
    (void)removed_at_exit;
    return dir;
}

// Removes what is in the folder but not the folder, as scratch() never makes it a second time. A
// listing that cannot be opened gives no entries, and the errors of removal are dropped.
void empty_scratch() {
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(scratch(), e)) fs::remove_all(entry.path(), e);
}

// A file that cannot be opened reads as "", so a deleted card and an empty one look the same to
// the callers.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the file or replaces all it held, through a link if the path is one. The stream is a
// temporary, closed at the end of the statement, so the bytes can be read by whatever runs next.
void spit(const fs::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Keeps the order of rules.factors, by which the weights are counted and compared below.
std::vector<std::string> program_factors(const card::CardRules& rules) {
    std::vector<std::string> out;
    for (const card::Factor& f : rules.factors) out.emplace_back(f.name);
    return out;
}

// Runs parallel to program_factors: the same index in both lists is the same factor, so the two
// must go on walking rules.factors alike.
std::vector<std::string> former_factors(const card::CardRules& rules) {
    std::vector<std::string> out;
    for (const card::Factor& f : rules.factors) out.emplace_back(f.former);
    return out;
}

// A newline passes, a tab does not. The cast matters where char is signed: the byte 0xC3 of a
// UTF-8 letter would be -61, below 0x20, and be taken for a control character.
bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
    });
}

// What one run of the report left behind, kept whole so that two runs can be compared.
struct Report {
    int status;
    std::string out, err;
};

// Runs report_files in-process with `input` as its standard input, which a path of "-" stands for.
// Both outputs are captured and read only after the call has returned.
Report report(const std::vector<std::string>& paths, const card::ReportSettings& settings,
              const card::CardRules& rules, std::span<const uint8_t> input) {
    // A real FILE, as report_files takes one; without the rewind it would start reading at the end
    // of what was just written. Trouble here is the machine's and not the program's, hence abort
    // and not a fault.
    FILE* in = tmpfile();
    if (!in || fwrite(input.data(), 1, input.size(), in) != input.size()) abort();
    rewind(in);
    Capture out, err;
    const int status = card::report_files(paths, settings, rules, in, out.file(), err.file());
    fclose(in);
    return {status, out.text(), err.text()};
}

}  // namespace

// The bytes go in twice, first as standard input and then as h.csv under two names, and both ways
// must end with the same status and the same report.
std::string run_report(const card::CardRules& rules, std::span<const uint8_t> data) {
    empty_scratch();
    const fs::path history = scratch() / "h.csv", weights = scratch() / "w.txt";
    spit(history, {reinterpret_cast<const char*>(data.data()), data.size()});
    // The last setting is the path where weights may be written; whether the file exists
    // afterwards tells whether the run wrote them.
    const card::ReportSettings settings{card::Format::json, std::nullopt, weights.string()};
    const Report once = report({"-"}, settings, rules, data);
    // Only two endings are allowed for any input: a report, or a refusal for bad data.
    if (once.status != 0 && once.status != card::kExitDataError)
        return "--report ended " + std::to_string(once.status);
    if (once.status != 0) {
        if (!once.out.empty()) return "a refused history gave a report";
        if (once.err.empty()) return "a history refused without a word";
        if (fs::exists(weights)) return "weights written for a refused history";
    } else {
        // A missing key, a value of the wrong type and text that is not JSON all throw from this
        // one family of exceptions, so each becomes a fault and not a crash.
        try {
            const nlohmann::json doc = nlohmann::json::parse(once.out);
            if (doc.at("program") != rules.program) return "the report names another program";
            if (doc.at("races").get<int>() < 0) return "a report of fewer than no races";
        } catch (const nlohmann::json::exception& e) {
            return std::string("the report's JSON: ") + e.what();
        }
        // A report without weights is no fault; only weights that were written are held to
        // anything. They are read with the factors' present names alone.
        if (fs::exists(weights)) {
            const auto read = odds::read_weights(slurp(weights), program_factors(rules));
            if (!std::holds_alternative<odds::Weights>(read))
                return "the weights written do not read back: " +
                       std::get<std::vector<odds::WeightFault>>(read).front().message;
            if (std::get<odds::Weights>(read).thousandths.size() != rules.factors.size())
                return "the weights written are not one a factor";
        }
    }
    // The same history as a file named twice: read once, said to be, and the same report.
    fs::remove(weights);
    // The second path has an extra "." in it, so the two differ as strings and can only be matched
    // as one file. Neither is "-", so standard input is left empty.
    const Report twice =
        report({history.string(), (scratch() / "." / "h.csv").string()}, settings, rules, {});
    // The messages are not compared, since the second run has the doubled name to tell of.
    if (twice.status != once.status) return "the history named twice ended otherwise";
    if (twice.out != once.out) return "the history named twice gave another report";
    // Matched word for word: rewording this message in the program means changing it here too.
    if (twice.err.find("(one file by two names): it is read once") == std::string::npos)
        return "the history's second name was not said to be one file";
    return {};
}

// Reads the bytes as weights from memory, then writes and rereads them if they were accepted or
// checks the faults if not, and last reads the same bytes through a file.
std::string run_weights(const card::CardRules& rules, std::span<const uint8_t> data) {
    const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::vector<std::string> factors = program_factors(rules), former = former_factors(rules);
    // The former names are handed to this reading only. What weights_text writes is read back
    // without them, so it has to use the present ones.
    const auto read = odds::read_weights(text, factors, former);
    if (const auto* w = std::get_if<odds::Weights>(&read)) {
        if (w->thousandths.size() != factors.size()) return "weights not one a factor";
        // What the program writes of them reads back as the same weights.
        const std::string comment[] = {"written back"};
        // The comment goes into the text as well, so the reading below also shows that a commented
        // file is still understood.
        const std::string written = odds::weights_text(*w, factors, comment);
        const auto again = odds::read_weights(written, factors);
        if (!std::holds_alternative<odds::Weights>(again) ||
            std::get<odds::Weights>(again).thousandths != w->thousandths)
            return "the weights written do not read back the same";
        // Nor do the pricing's lines, the discounts and the blend.
        const odds::Weights& back = std::get<odds::Weights>(again);
        // Compared apart from the thousandths, so that a failure says which part was lost: the
        // factors' weights or the pricing.
        if (back.second != w->second || back.third != w->third || back.model != w->model ||
            back.public_odds != w->public_odds)
            return "the pricing written does not read back the same";
    } else {
        const auto& faults = std::get<std::vector<odds::WeightFault>>(read);
        if (faults.empty()) return "refused without a fault";
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        for (const odds::WeightFault& f : faults) {
            if (f.line < 1 || f.line > lines) return "a fault on line " + std::to_string(f.line);
            if (f.message.empty()) return "a fault without a message";
            if (has_control(f.message)) return "a fault's message holds a control character";
        }
    }
    // Through the file, as --weights reads it: the same answer.
    empty_scratch();
    const fs::path file = scratch() / "w.txt";
    spit(file, text);
    Capture err;
    // Gives either the weights or an exit status. Only which of the two it gives is compared with
    // the reading from memory, not the weights' values.
    const auto from_file = card::read_weights_file(file.string(), rules, err.file());
    if (std::holds_alternative<odds::Weights>(from_file) !=
        std::holds_alternative<odds::Weights>(read))
        return "--weights read the file otherwise than its text";
    if (const int* status = std::get_if<int>(&from_file)) {
        const std::string said = err.text();
        if (*status != card::kExitDataError) return "--weights ended " + std::to_string(*status);
        for (size_t at = 0; at < said.size(); at = said.find('\n', at) + 1)
            if (said.compare(at, file.string().size() + 1, file.string() + ":") != 0)
                return "a fault that does not name the file";
    }
    return {};
}

namespace {

// The card as a reader of its file sees it: each race's entrants, names and ratings, in order.
using Seen = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Reduces races to plain strings so that two views compare with ==. The placed entrants come first
// with their ratings, then the scratched ones marked as such, so a scratching shows even where
// nothing else changed.
Seen seen_in(const std::vector<card::Race>& races) {
    Seen out;
    for (const card::Race& r : races) {
        std::vector<std::string> entrants;
        for (const card::Placing& p : r.placings)
            entrants.push_back(p.entrant.name + " " + std::to_string(p.entrant.rating()));
        for (const card::Entrant& e : r.scratched) entrants.push_back(e.name + " scratched");
        out.emplace_back(r.name, std::move(entrants));
    }
    return out;
}

// Goes through the session's own list and its lookup by name, as a user of the board would, and so
// tests those two along with the rows.
Seen seen_by(const card::CardSession& session) {
    std::vector<card::Race> races;
    for (const card::RaceSummary& r : session.races()) races.push_back(session.race_named(r.name));
    return seen_in(races);
}

// A row for the card's own columns, as the row at `line` holds them but for its name.
std::optional<std::string> row_like(const card::CardSession& session, const card::CardRules& rules,
                                    int line, const std::string& name) {
    // No row at that line gives nullopt, and the caller then skips its step. The first of
    // rules.columns is taken as the name's column; the other values are carried over, quoted again
    // by csv_field.
    const auto values = session.row_at(line);
    if (!values) return std::nullopt;
    std::string out;
    for (const auto& [column, value] : *values)
        out.append(out.empty() ? "" : ",")
            .append(card::csv_field(column == rules.columns.front() ? name : value));
    return out + "\n";
}

// How many times the file holds `name` (a name of the test's own, "FUZZ 12"), as a whole word:
// a row the board changes keeps its name's bytes, and a card cut short still holds what it
// holds.
int named(std::string_view text, const card::CardRules&, const std::string& name) {
    int count = 0;
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        // A digit after the name means a longer number: in "FUZZ 12,FUZZ 1," the name "FUZZ 1" is
        // found at 0, where a 2 follows, and at 8, where a comma does, and counts once.
        const size_t end = at + name.size();
        count += end == text.size() || text[end] < '0' || text[end] > '9';
    }
    return count;
}

// Indexed by the step number, so the order must match the cases in run_board and the length its `%
// 11`. The names appear only in fault messages.
const char* const kSteps[] = {"scratch", "price",  "withdraw", "type", "append", "save",
                              "cut",     "garble", "delete",   "look", "result"};

}  // namespace

// Opens the front of the input as a card and plays the tail as steps, by the board's user and by
// other programs. `expected` holds the names that must be on the card exactly once, and is kept up
// by the steps that add, withdraw or destroy rows.
std::string run_board(const card::CardRules& rules, std::span<const uint8_t> data) {
    // A third of the input, at most 24 bytes, is steps: 30 bytes make a card of 20 and 10 steps,
    // 300 a card of 276 and 24. Under three bytes there are no steps and only the opening is
    // tested.
    const size_t count = std::min<size_t>(24, data.size() / 3);
    const std::string text(reinterpret_cast<const char*>(data.data()), data.size() - count);
    const std::span<const uint8_t> steps = data.subspan(data.size() - count);
    empty_scratch();
    // The card has a folder to itself, so anything else found there later was left behind by a
    // save. The link, when there is one, lies outside it.
    const fs::path folder = scratch() / "cards", target = folder / "c.csv";
    fs::create_directory(folder);
    spit(target, text);
    // Now and then through a link, which must stay one.
    const bool linked = !steps.empty() && (steps[0] & 0x80);
    // The session is given the link while the steps of other programs work on the target. The
    // link's text is relative and resolves from the scratch folder it stands in.
    const fs::path card = linked ? scratch() / "c.csv" : target;
    if (linked) fs::create_symlink("cards/c.csv", card);

    auto opened = card::open_card_file(card.string(), std::nullopt, rules);
    // Refusing is a proper outcome and ends the run. An empty file is exempt from the check that a
    // refused card keeps its bytes.
    if (const auto* refused = std::get_if<card::CardRefusal>(&opened)) {
        if (refused->lines.empty()) return "a card refused without a word";
        if (!text.empty() && slurp(target) != text)
            return "a card refused at the start was changed";
        return {};
    }
    auto& session = std::get<card::CardSession>(opened);
    // The rows other programs and the user put on the card, each there once until the board
    // withdraws it or another program cuts the card.
    std::set<std::string> expected;
    // Goes up at each step, whether or not the step uses the name, so no name is made twice in a
    // run.
    int made = 0;
    for (size_t n = 0; n < steps.size(); ++n) {
        // One byte gives both the step and its argument, 0 to 23. Byte 100 is step 1 with argument
        // 9: the price "EVEN" (9 % 4 = 1), for the race at 9 and the entrant at 3, each taken
        // modulo how many there are.
        const unsigned step = steps[n] % 11, arg = steps[n] / 11;
        const std::string where = "step " + std::to_string(n + 1) + " (" + kSteps[step] + "): ";
        // An entrant of a race, as the board last showed it.
        const std::vector<card::RaceSummary> races = session.races();
        // Declared out here because `entrant` points into it and is used throughout the switch.
        std::optional<card::Race> race;
        const card::Entrant* entrant = nullptr;
        if (!races.empty()) {
            race = session.race_named(races[arg % races.size()].name);
            std::vector<const card::Entrant*> all;
            for (const card::Placing& p : race->placings) all.push_back(&p.entrant);
            for (const card::Entrant& e : race->scratched) all.push_back(&e);
            // Divided by 3 first, so that the race and the entrant do not move in step; the
            // argument reaches the first eight entrants at most.
            if (!all.empty()) entrant = all[arg / 3 % all.size()];
        }
        // A name of the test's own, unless the card has it already.
        const std::string name = "FUZZ " + std::to_string(++made);
        // The input may itself contain "FUZZ 3". A row added under that name would make two, so
        // only a fresh name is ever expected.
        const bool fresh = named(slurp(target), rules, name) == 0;
        bool cut = false;
        switch (step) {
            case 0:
                if (entrant) {
                    // Turns the mark round: a scratched entrant is put back, another is scratched.
                    // The answer is not looked at, since a refused change must pass the checks
                    // below just as well.
                    const card::RowChange c{entrant->line,
                                            {{"scratched", entrant->scratched ? "" : "Y"}}};
                    session.change({&c, 1});
                }
                break;
            case 1:
                if (entrant) {
                    const char* const prices[] = {"5-2", "EVEN", "3.50", ""};
                    const card::RowChange c{entrant->line, {{"morning_line", prices[arg % 4]}}};
                    session.change({&c, 1});
                }
                break;
            case 2:
                if (entrant) {
                    const std::string gone = entrant->name;
                    const card::RowChange c{entrant->line, {}, true};
                    // An empty answer is taken as the change accepted. After a refusal the row
                    // must still be there, so its name stays expected.
                    if (session.change({&c, 1}).empty()) expected.erase(gone);
                }
                break;
            case 3:
                if (entrant)
                    if (const auto values = session.row_at(entrant->line)) {
                        card::CardRow row;
                        // The entry screen's fields: the program's columns, not the night's.
                        auto own = [&](const std::string& column) {
                            return std::find(rules.columns.begin(), rules.columns.end(), column) !=
                                       rules.columns.end() ||
                                   std::find(rules.optional.begin(), rules.optional.end(),
                                             column) != rules.optional.end();
                        };
                        // The column names point into the row read, which outlives keep().
                        for (const auto& [column, value] : *values)
                            if (own(column))
                                row.push_back(
                                    {column, column == rules.columns.front() ? name : value});
                        // A name that is not fresh stops the condition before keep(), so nothing
                        // is typed; a row that keep() turns down is not expected either.
                        if (fresh && session.keep(row).empty()) expected.insert(name);
                    }
                break;
            case 4:
            case 5:
                if (entrant)
                    if (const auto row = row_like(session, rules, entrant->line, name)) {
                        const std::string was = slurp(target);
                        // A card whose last line has no newline gets one first, or the new row
                        // would run on from that line.
                        const std::string bytes =
                            (was.empty() || was.back() == '\n' ? "" : "\n") + *row;
                        if (step == 4) {
                            // A shell's >>: no lock, open at the end, write, close.
                            const int fd = open(target.c_str(), O_WRONLY | O_APPEND);
                            // Without O_CREAT a deleted card does not open. The break leaves the
                            // switch before the name is inserted, so a row that was never written
                            // is not expected.
                            if (fd < 0) break;
                            if (write(fd, bytes.data(), bytes.size()) !=
                                static_cast<ssize_t>(bytes.size()))
                                abort();
                            close(fd);
                        } else {
                            // An editor's save: a file of its own renamed over the card.
                            spit(folder / "saved.tmp", was + bytes);
                            // The card becomes another file under the same name, which the session
                            // has to notice. Renaming over the target and not the link leaves the
                            // link in place.
                            fs::rename(folder / "saved.tmp", target);
                        }
                        if (fresh) expected.insert(name);
                    }
                break;
            case 6: {
                std::error_code e;
                const auto size = fs::file_size(target, e);
                // Keeps so many eighths: 100 bytes with an argument of 3 leave 37, and 0 leaves an
                // empty file. If the card is gone, its size gives an error and nothing is done.
                if (!e) fs::resize_file(target, size * (arg % 8) / 8, e);
                cut = true;
                break;
            }
            case 7:
                // Puts back a front part of the first text, over all that was added since. With
                // argument 9 that is 63 bytes of a 276-byte card, but none of a 20-byte one (63 %
                // 21 = 0). The + 1 allows the whole text and avoids dividing by zero when it is
                // empty.
                spit(target, text.substr(0, arg * 7 % (text.size() + 1)));
                cut = true;
                break;
            case 8:
                fs::remove(target);
                cut = true;
                break;
            case 10:
                if (race) {
                    // An odd argument numbers the placings from 1 and gives the first its odds; an
                    // even one blanks both columns. Braced lists are evaluated left to right, so
                    // ++place is done before `place == 1` is asked. All rows go in as a single
                    // change.
                    std::vector<card::RowChange> result;
                    int place = 0;
                    for (const card::Placing& p : race->placings)
                        result.push_back({p.entrant.line,
                                          {{"finish", arg % 2 ? std::to_string(++place) : ""},
                                           {"win_odds", arg % 2 && place == 1 ? "4.20" : ""}}});
                    session.change(result);
                }
                break;
            default:
                break;
        }
        // Lets the session take in what the step did behind its back. The file is read only after
        // this, so that both sides of the comparisons below see the same state.
        session.read_again();
        const std::string now = slurp(target);
        if (cut) {
            // What is on the card now is all that can be asked of it.
            std::set<std::string> still;
            // A cut may have taken any of the rows, so the names that are gone are dropped, while
            // those that survived are still held to being there once.
            for (const std::string& e : expected)
                if (named(now, rules, e) > 0) still.insert(e);
            expected = std::move(still);
        }
        // Nothing another program or the user put on the card is lost, nor put there twice.
        for (const std::string& e : expected)
            if (named(now, rules, e) != 1)
                return where + e + " is on the card " + std::to_string(named(now, rules, e)) +
                       " times";
        // Nothing is left beside the card, and a link stays a link.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "c.csv")
                return where + "a file left beside the card: " + entry.path().filename().string();
        if (linked && !fs::is_symlink(card)) return where + "the link is no longer a link";
        // The board shows what a fresh reading of the file gives, where the file reads.
        if (session.held() > 0 || session.gone() || !session.why_unread().empty()) continue;
        // Reached only when the session holds nothing back, the file is there and it could be
        // read; otherwise the board may differ from the file. A card without entrants is allowed
        // here, as steps can empty it.
        const auto reading = card::read_card(now, "c", rules, card::Entrants::may_be_none);
        const auto* read = std::get_if<std::vector<card::Race>>(&reading);
        // The session must report faults exactly when a fresh reading fails; either one without
        // the other is an error. Only when both read is their content compared.
        if (!read != !session.faults().empty())
            return where + (read ? "a card that reads is said not to"
                                 : "a card that does not "
                                   "read is not said so");
        if (read && seen_in(*read) != seen_by(session))
            return where + "the board shows another card than the file holds";
    }
    return {};
}

}  // namespace fuzz
