/*
 * Checks the card rater against itself on arbitrary input bytes. The same bytes are rated in each
 * output format, by the quick row reading and by the full one, and the results must agree in
 * status, messages and output. An accepted card's JSON is then tested for its arithmetic and
 * order, and the rows gathered from it become what the CSV must hold and its races what the text
 * must head. A refused card must give well-formed messages and no output. Faults come back as
 * sentences, an empty string meaning none.
 */
#include "tests/fuzz/card_fuzz.h"

#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "card/card_output.h"
#include "card/csv_table.h"
#include "card/rate_file.h"
#include "odds/probability.h"
#include "pc/unicode_text.h"
#include "shell/all_programs.h"
#include "tests/fuzz/streams.h"

namespace fuzz {
namespace {

// The name rate_file's messages must carry for input given as "-"; refusal_fault matches it at the
// start of each line.
constexpr std::string_view kSource = "(standard input)";
constexpr int kWidth = 80;

struct Output {
    int status;
    std::string out, err;
};

// `in_full`: every row read the full way, none the quick way.
Output rate(const card::CardRules& rules, card::Format format, std::span<const uint8_t> data,
            bool in_full = false) {
    // Without an input stream nothing can be rated: that is the harness failing, not a fault of
    // the card, so it stops here.
    FILE* in = input_stream(data);
    if (!in) abort();
    Capture out, err;
    card::RateSettings settings{format, {}};
    settings.rows_in_full = in_full;
    const int status = card::rate_file("-", settings, rules, in, out.file(), err.file());
    fclose(in);
    return {status, out.text(), err.text()};
}

// One placing as the JSON gives it, in the order of the CSV's columns.
using Row = std::vector<std::string>;

// The views point into `text`, which must outlive them. A final line end opens no further line:
// "a\nb\n" gives two lines, and so does "a\nb".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The JSON's placings, each a CSV row, after checking the ranking they tell.
std::string check_json(const card::CardRules& rules, std::string_view text, std::vector<Row>& rows,
                       std::vector<std::string>& races) {
    using nlohmann::json;
    json doc;
    // Parsing has its own handler, so that broken syntax is told apart from sound JSON of the
    // wrong shape, which the outer handler below reports.
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        return std::string("the JSON does not parse: ") + e.what();
    }
    try {
        if (doc.at("program") != rules.program) return "the JSON names another program";
        std::vector<std::string> factors;
        for (const card::Factor& f : rules.factors) factors.emplace_back(f.name);
        if (doc.at("factors") != json(factors)) return "the JSON's factors are not the program's";
        std::set<std::string> seen;
        for (const json& race : doc.at("races")) {
            const std::string name = race.at("race").get<std::string>();
            const std::string where = "race \"" + name + "\": ";
            if (name.empty()) return "a race without a name";
            if (!seen.insert(name).second) return where + "named twice";
            races.push_back(name);
            const json& entrants = race.at("entrants");
            if (!entrants.is_array() || entrants.empty()) return where + "no entrants";
            // State for one race. `ratings` and `given` take starters only and grow together, so
            // that the same index means the same starter when the chances are recomputed.
            int top = 0, last_rank = 0, last_rating = 0;
            size_t starters = 0;
            double chances = 0;
            std::vector<double> ratings, given;
            for (size_t i = 0; i < entrants.size(); ++i) {
                const json& e = entrants[i];
                const std::string at = where + "entrant " + std::to_string(i + 1) + ": ";
                const bool scratched = e.at("scratched").get<bool>();
                const int rating = e.at("rating").get<int>();
                const json& points = e.at("points");
                if (points.size() != factors.size()) return at + "points of other factors";
                // `starters` equals i only while every entrant before was a starter. With a
                // scratched entrant second and a starter third, it is 1 where i is 2, and the
                // order is at fault.
                if (scratched) {
                    if (!e.at("rank").is_null() || !e.at("probability").is_null())
                        return at + "scratched, yet ranked";
                } else if (starters++ != i) {
                    return at + "a starter after a scratched entrant";
                }
                const json& post = e.at(std::string(rules.post_key));
                if (!post.is_null() && post.get<int>() < 1) return at + "a post below 1";
                // The columns must follow the header check_csv builds, as rows are compared whole.
                // A scratched entrant has no rank and no distance behind, so both are blank.
                Row row = {name,
                           scratched ? "" : std::to_string(e.at("rank").get<int>()),
                           e.at("name").get<std::string>(),
                           post.is_null() ? "" : std::to_string(post.get<int>()),
                           std::to_string(rating),
                           scratched ? "" : std::to_string(e.at("behind").get<int>())};
                if (!scratched) {
                    const int rank = e.at("rank").get<int>();
                    const int behind = e.at("behind").get<int>();
                    // Starters come first and in falling order, so entrant 0 holds the top rating
                    // whenever the race has a starter.
                    if (i == 0) top = rating;
                    if (rating > last_rating && i > 0) return at + "rated above the one before";
                    // Equal ratings share a rank and the next one skips: 90, 85, 85, 80 rank 1, 2,
                    // 2, 4.
                    const int expected_rank =
                        i > 0 && rating == last_rating ? last_rank : static_cast<int>(i) + 1;
                    if (rank != expected_rank)
                        return at + "rank " + std::to_string(rank) + ", not " +
                               std::to_string(expected_rank);
                    if (behind != top - rating || behind < 0)
                        return at + std::to_string(behind) + " behind, not " +
                               std::to_string(top - rating);
                    last_rank = rank;
                    last_rating = rating;
                    const double p = e.at("probability").get<double>();
                    chances += p;
                    ratings.push_back(rating);
                    given.push_back(p);
                    // Fair odds are the inverse of the chance, so 0.25 goes with 4. They may be
                    // null, and then there is nothing to compare.
                    if (!e.at("fair_odds").is_null() &&
                        std::fabs(e.at("fair_odds").get<double>() * p - 1) > 1e-9)
                        return at + "fair odds that are not 1 / its chance";
                }
                // Held for scratched entrants too: they are rated, though not ranked. The points
                // join the row in the order of the factors, as in the CSV's header.
                int sum = 0;
                for (const std::string& factor : factors) {
                    const int p = points.at(factor).get<int>();
                    sum += p;
                    row.push_back(std::to_string(p));
                }
                if (sum != rating) return at + "its points do not add up to its rating";
                // exact_number gives the text the CSV is compared with, character for character; a
                // null becomes an empty field.
                for (const char* key :
                     {"probability", "fair_odds", "morning_line", "odds", "value"})
                    row.push_back(e.at(key).is_null()
                                      ? std::string()
                                      : card::exact_number(e.at(key).get<double>()));
                // The value is the tote's odds' where a starter has them, else the morning line's.
                const json& against = e.at("value_against");
                // The tote's odds win over the morning line; a scratched entrant has no price even
                // if either is given.
                const char* price = scratched                         ? nullptr
                                    : !e.at("odds").is_null()         ? "odds"
                                    : !e.at("morning_line").is_null() ? "morning_line"
                                                                      : nullptr;
                // With no price, value_against has to be null as well.
                if (price ? against != price : !against.is_null())
                    return at + "a value against another price";
                // A price of 5 against fair odds of 4 is a value of 1.25, and 1.25 * 4 / 5 is 1.
                // Comparing the ratio with 1 makes the tolerance relative to the size of the
                // figures.
                if (price && !e.at("fair_odds").is_null() &&
                    std::fabs(e.at("value").get<double>() * e.at("fair_odds").get<double>() /
                                  e.at(price).get<double>() -
                              1) > 1e-9)
                    return at + "a value that is not the price over the fair odds";
                row.push_back(price ? price : "");
                row.push_back(scratched ? "Y" : "N");
                rows.push_back(std::move(row));
            }
            // A race whose entrants are all scratched has no chances to add up, so it is let
            // through.
            if (starters > 0 && std::fabs(chances - 1) > 1e-9)
                return where + "chances that do not add up to 1";
            // Recomputed from the starters' ratings with the scale the document itself states.
            // This tolerance is tighter than the others: the figures should survive the trip
            // through JSON nearly bit for bit.
            const std::vector<double> logit =
                odds::win_probabilities(ratings, doc.at("scale").get<double>());
            for (size_t i = 0; i < logit.size(); ++i)
                if (std::fabs(logit[i] - given[i]) > 1e-12)
                    return where + "a chance that is not the logit's";
        }
    } catch (const json::exception& e) {
        // A missing key or a value of the wrong type throws from at() or get() and ends here, so
        // the checks above need no tests for either.
        return std::string("the JSON is not a card: ") + e.what();
    }
    return "";
}

std::string check_csv(const card::CardRules& rules, std::string_view csv,
                      const std::vector<Row>& rows) {
    // Read with the program's own CSV reader, so quoting is undone before the fields are compared.
    const auto table = card::read_csv(csv);
    if (auto* bad = std::get_if<card::CsvFault>(&table))
        return "the CSV does not read back: line " + std::to_string(bad->line) + ": " +
               bad->message;
    const auto& records = std::get<std::vector<card::CsvRecord>>(table);
    Row header = {"race", "rank", "name", std::string(rules.post_key), "rating", "behind"};
    for (const card::Factor& f : rules.factors) header.emplace_back(f.name);
    for (const char* column : {"probability", "fair_odds", "morning_line", "odds", "value",
                               "value_against", "scratched"})
        header.emplace_back(column);
    if (records.empty() || records[0].fields != header) return "the CSV's header is wrong";
    // One record is the header. This must hold before the loop, which reads records[i + 1] for
    // each row.
    if (records.size() != rows.size() + 1)
        return "the CSV has " + std::to_string(records.size() - 1) + " placings, the JSON " +
               std::to_string(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The race and the name as CSV writes them: after a ' where a spreadsheet would run
        // them as a formula.
        Row expected = rows[i];
        // Fields 0 and 2 are the race and the name, the two that hold free text from the card.
        for (size_t text : {size_t{0}, size_t{2}})
            if (card::opens_as_formula(expected[text])) expected[text].insert(0, "'");
        if (records[i + 1].fields != expected)
            return "CSV line " + std::to_string(records[i + 1].line) + " is not the JSON's placing";
    }
    return "";
}

// What would reach a terminal as a command: a C0 control but the line end, DEL, or a C1
// control in UTF-8. Its first byte, or -1.
int control_in(std::string_view text) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass for
    // a control below 0x20.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return c;
        // C1 controls are C2 80 to C2 9F in UTF-8. The mask keeps the top three bits, so C2 85 is
        // caught and C2 A9, a printable character, is not.
        if (c == 0xC2 && i + 1 < text.size() && (text[i + 1] & 0xE0) == 0x80) return c;
    }
    return -1;
}

std::string check_text(std::string_view text, const std::vector<std::string>& races) {
    if (!text.ends_with('\n')) return "the text does not end with a line end";
    if (const int c = control_in(text); c >= 0)
        return "the text holds control character " + std::to_string(c);
    // Headings must come in the JSON's order: `next` moves on only at the race it waits for. Other
    // lines that begin with "Race " are passed over without a fault.
    size_t next = 0;
    for (std::string_view line : lines_of(text)) {
        if (line.starts_with("Race ")) {
            if (next < races.size() && line.substr(5) == races[next]) ++next;
            continue;  // the race's name is the file's
        }
        // Measured in columns, since a name in UTF-8 can take more bytes than columns.
        if (static_cast<int>(pc::text_columns(line)) > kWidth)
            return "a text line wider than 80 columns: " + std::string(line);
    }
    // Short of the end, `next` is the index of the first race whose heading was not found.
    if (next != races.size()) return "the text lacks the heading of race " + races[next];
    return "";
}

}  // namespace

// Built once, on the first call, and kept for the run. Programs without race cards are left out,
// so no pointer in the list is null.
const std::vector<const card::CardRules*>& card_rules() {
    static const std::vector<const card::CardRules*> all = [] {
        std::vector<const card::CardRules*> rules;
        for (const shell::Deliverable* program : shell::all_programs())
            if (program->card_rules) rules.push_back(program->card_rules);
        return rules;
    }();
    return all;
}

// Null when no program with race cards has that name; the match is exact.
const card::CardRules* card_rules_named(std::string_view program) {
    for (const card::CardRules* rules : card_rules())
        if (rules->program == program) return rules;
    return nullptr;
}

// Applies the JSON checks alone; the rows and races they gather are dropped.
std::string json_fault(const card::CardRules& rules, std::string_view json) {
    std::vector<Row> rows;
    std::vector<std::string> races;
    return check_json(rules, json, rows, races);
}

// Each line must read as the source, a colon, a line number, a colon and a space, then some words,
// and the number must be a line the data has. run_card uses it for warnings as well as refusals.
std::string refusal_fault(std::string_view err, std::span<const uint8_t> data) {
    if (err.empty()) return "refused without a message";
    if (!err.ends_with('\n')) return "a message without a line end";
    if (const int c = control_in(err); c >= 0)
        return "a message holds control character " + std::to_string(c);
    // Lines end with LF, CRLF or CR alone; one is named past the last end only if something
    // follows that end.
    long ends = 0;
    // The CR of a CRLF is not counted, as its LF will be. "a\r\nb" has one end and an open last
    // line, so 2 lines; "a\n" has 1.
    for (size_t i = 0; i < data.size(); ++i)
        ends +=
            data[i] == '\n' || (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'));
    const bool open_end = !data.empty() && data.back() != '\n' && data.back() != '\r';
    const long last = std::max(1L, ends + open_end);
    for (std::string_view line : lines_of(err)) {
        const std::string quoted = "\"" + std::string(line) + "\"";
        if (!line.starts_with(kSource) || line.substr(kSource.size(), 1) != ":")
            return "the message " + quoted + " does not name the file";
        line.remove_prefix(kSource.size() + 1);
        // `digits` is the length of the number: 0 means there is none, npos that nothing follows
        // it. The limit of nine digits keeps stol within a 32-bit long, so it cannot throw. The
        // last test refuses a message with no words after the colon.
        const size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos || digits > 9 ||
            line.substr(digits, 2) != ": " || line.size() == digits + 2)
            return "the message " + quoted + " does not name a line and a fault";
        const long number = std::stol(std::string(line.substr(0, digits)));
        if (number < 1 || number > last)
            return "the message " + quoted + " names a line the file does not have (it has " +
                   std::to_string(last) + ")";
    }
    return "";
}

// The text run is the reference: the other formats are held to its status and messages first, so
// that the later checks need to look at one set of messages only.
CardRun run_card(const card::CardRules& rules, std::span<const uint8_t> data) {
    CardRun run;
    try {
        const Output text = rate(rules, card::Format::text, data);
        const Output csv = rate(rules, card::Format::csv, data);
        const Output json = rate(rules, card::Format::json, data);
        run.status = text.status;
        for (const Output* o : {&csv, &json})
            if (o->status != text.status || o->err != text.err) {
                run.fault = "another status or other messages in another format";
                return run;
            }
        // The rows read the quick way are those the full reading makes: the same bytes out and
        // the same messages, in every format.
        for (const auto& [format, quick] :
             {std::pair{card::Format::text, &text}, std::pair{card::Format::csv, &csv},
              std::pair{card::Format::json, &json}}) {
            // Output is compared here too, each format with its own quick run, as bytes differ
            // between formats.
            const Output full = rate(rules, format, data, true);
            if (full.status != quick->status || full.out != quick->out || full.err != quick->err) {
                run.fault = "the quick reading of the rows rates otherwise than the full one";
                return run;
            }
        }
        // A refusal is a proper result: `fault` stays empty if nothing was written and the
        // messages are well formed, and the counts are left untouched.
        if (text.status == card::kExitDataError) {
            if (!text.out.empty() || !csv.out.empty() || !json.out.empty())
                run.fault = "refused, yet something was written to standard output";
            else
                run.fault = refusal_fault(text.err, data);
            return run;
        }
        if (text.status != 0) {
            run.fault = "exit status " + std::to_string(text.status) + ": " + text.err;
            return run;
        }
        // What is rated may come with warnings, each naming its line.
        if (!text.err.empty())
            if (std::string fault = refusal_fault(text.err, data); !fault.empty()) {
                run.fault = "rated, yet with messages: " + fault;
                return run;
            }
        // refusal_fault accepts any wording after the line number, so a fault message given with
        // status 0 has to be caught here.
        for (std::string_view line : lines_of(text.err))
            if (line.find(": warning: ") == std::string_view::npos) {
                run.fault = "rated, yet with a message that is no warning: " + std::string(line);
                return run;
            }
        // check_json fills both lists, and the checks after it depend on them. Each runs only
        // while no fault is found, so the first one is the one reported.
        std::vector<Row> rows;
        std::vector<std::string> races;
        run.fault = check_json(rules, json.out, rows, races);
        if (run.fault.empty() && races.empty()) run.fault = "rated a card without a race";
        if (run.fault.empty()) run.fault = check_csv(rules, csv.out, rows);
        if (run.fault.empty()) run.fault = check_text(text.out, races);
        // Set even when a check failed; after a fault in the JSON they count only what was read
        // before it.
        run.races = static_cast<int>(races.size());
        run.entrants = static_cast<int>(rows.size());
    } catch (const std::exception& e) {
        // An exception becomes a fault of this input, so the caller gets a result in place of an
        // unwound stack.
        run.fault = std::string("exception: ") + e.what();
    } catch (...) {
        run.fault = "an exception of unknown type";
    }
    return run;
}

}  // namespace fuzz
