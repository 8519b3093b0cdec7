/*
 * Turns race results into a history and reports on how well the ratings did. Races already in
 * memory are converted one by one; files named on the command line are streamed instead, each row
 * going straight into a shared collector under a race number that runs on from file to file. Every
 * file is read before the run decides whether to go on, so faults in several files are told
 * together. Only then is the report made, the fitted weights written if asked for, and last the
 * report itself, which can then say where the weights went.
 */
#include "card/history_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <variant>
#include <vector>

#include "card/card_stream.h"
#include "card/rate_file.h"
#include "card/run_files.h"
#include "odds/races.h"
#include "odds/report.h"
#include "odds/report_output.h"
#include "odds/weights.h"
#include "pc/files/append_file.h"
#include "pc/quoted.h"

namespace card {
namespace {

// Optional values are copied as they are, so an unknown finish or price stays unknown here; the
// streamed path has to put marker values in their place.
odds::Starter starter_of(const Entrant& e) {
    odds::Starter s;
    s.rating = static_cast<double>(e.rating());
    s.points.assign(e.breakdown.points.begin(), e.breakdown.points.end());
    s.finish = e.finish;
    s.morning_line = e.morning_line;
    s.win_odds = e.win_odds;
    s.odds = e.odds;
    s.bet = e.bet;
    s.post = e.post;
    return s;
}

std::string formatted(Format format, const odds::Report& report) {
    switch (format) {
        case Format::csv:
            return odds::report_csv(report);
        case Format::json:
            return odds::report_json(report);
        // Text leaves the switch and shares the final return, so the function has a result for
        // every value of format.
        case Format::text:
            break;
    }
    return odds::report_text(report);
}

// A comment's text in lines of at most 76 columns, for the weights file's head.
void comment_lines(const std::string& text, std::vector<std::string>& lines) {
    // Fills each line as far as it goes. A line of 70 characters takes a word of 5 (70 + 1 + 5 =
    // 76), while a word of 6 would make 77 and starts the next line. A word longer than the width
    // is not cut but stands on a line of its own.
    constexpr size_t kWidth = 76;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
}

// What the report advises of the pricing goes into the weights file beside the factors': the
// discounts of the finishing order, and the blend, each only where its advice is to use it.
void with_pricing(const odds::Report& report, odds::Weights& w) {
    // Clamped to between -10 and 10 before it is scaled, which bounds the integer whatever the fit
    // gave.
    auto thousandths = [](double x) {
        return static_cast<int32_t>(std::lround(std::clamp(x, -10.0, 10.0) * odds::kWeightUnit));
    };
    if (report.advice.order && report.advice.order->verdict == odds::Verdict::use) {
        const odds::Discounts& d = report.order->written;
        // Held to at least 1, so that a very small discount does not round down to zero.
        w.second = std::max(1, thousandths(d.second));
        // A third-place discount of exactly 1 is not written, and w.third keeps what it had.
        if (d.third != 1) w.third = std::max(1, thousandths(d.third));
    }
    if (report.advice.blend && report.advice.blend->verdict == odds::Verdict::use) {
        w.model = thousandths(report.blend->fit->blend.model);
        w.public_odds = thousandths(report.blend->fit->blend.public_odds);
    }
}

// The weights file's head: what the weights are, and the advice with its reason.
std::vector<std::string> weights_head(const std::string& program, const odds::Report& report) {
    // Both optionals are read unchecked, so this is called only once weights have been fitted.
    // with_pricing must have run before it, as the lines on the discounts and the blend depend on
    // what that put into w.rounded.
    const odds::WeightsReport& w = *report.weights;
    const odds::Advice& advice = *report.advice.weights;
    std::vector<std::string> lines;
    comment_lines(program + "'s weights per point, fitted by --report to " +
                      std::to_string(w.races) + (w.races == 1 ? " race" : " races") + " at scale " +
                      odds::scale_text(w.scale) + "; they go with scale " +
                      odds::scale_text(w.per_point.scale) + " (the same chances)",
                  lines);
    if (advice.verdict == odds::Verdict::use) {
        comment_lines("advice: use them, as " + advice.reason, lines);
        // Added directly and not through comment_lines, so the options to copy are not broken over
        // two lines.
        lines.push_back("rate with them: --weights FILE --scale " +
                        odds::scale_text(w.per_point.scale));
    } else {
        comment_lines("advice: keep the rating as it is, as " + advice.reason, lines);
    }
    // The reason is read from advice.order without a check, relying on with_pricing, which sets
    // the second-place discount only where that advice is present.
    if (w.rounded.second)
        comment_lines(
            "second and third: the discounts of the finishing order the exotics are "
            "priced with, as " +
                report.advice.order->reason,
            lines);
    if (w.rounded.blends())
        comment_lines(
            "model and public: a race with the tote's odds for every starter is priced "
            "by the blend of the model's chances and the public's, as " +
                report.advice.blend->reason,
            lines);
    return lines;
}

// What one file gives the history: its starters into the collector (races numbered after
// those of the files before), its warnings in the order of its lines.
struct FileRows {
    // The collector is shared by all the files; the rest of the struct belongs to one file and
    // starts anew with the next.
    odds::RaceCollector& collector;
    uint32_t first_race;
    std::string source;
    // False once an earlier file has failed: rows are still looked at for their warnings, but
    // nothing goes to the collector.
    bool keeping = true;
    // One more than the highest race index seen, and so how far the next file's numbers must move
    // on.
    uint32_t races = 0;
    std::vector<std::string> warnings = {};
    // Each race's date and track as its first row gives them, with that row's line: the texts
    // held once each, a race holding their places.
    struct Label {
        int line = 0;
        uint32_t date = 0, track = 0;
    };
    std::vector<Label> labels = {};
    // Place 0 holds the empty text from the start, so a label with no date or track set already
    // points at a valid entry.
    std::vector<std::string> texts = {""};
    std::unordered_map<std::string, uint32_t> text_at = {{"", 0}};
    int scratched_bets = 0;

    uint32_t text_of(const std::string& text) {
        // The place offered is the next free one and is used only if the text is new: the first
        // new text gets 1, a second gets 2, and the first seen again gives 1 once more.
        const auto [at, added] = text_at.try_emplace(text, static_cast<uint32_t>(texts.size()));
        if (added) texts.push_back(text);
        return at->second;
    }

    void row(uint32_t race, const CardRows::Read& read) {
        const Entrant& e = read.entrant;
        races = std::max(races, race + 1);
        if (auto stray = stray_payout(e, source)) warnings.push_back(std::move(*stray));
        if (labels.size() <= race) labels.resize(race + 1);
        // Taken after the resize, which may move the labels; nothing later in the row adds to
        // them, so the reference holds.
        Label& label = labels[race];
        if (label.line == 0) {
            label = {e.line, text_of(e.date), text_of(e.track)};
        } else if (e.date != texts[label.date] || e.track != texts[label.track]) {
            // One warning a row: where both date and track differ, only the date is named.
            const bool date = e.date != texts[label.date];
            warnings.push_back(
                source_prefix(source) + std::to_string(e.line) + ": warning: race " +
                pc::quoted(read.race) + ": " +
                (date ? "date " + pc::quoted(e.date) : "track " + pc::quoted(e.track)) +
                " where its first row, line " + std::to_string(label.line) + ", has " +
                pc::quoted(date ? texts[label.date] : texts[label.track]) +
                ": the report takes the first row's");
        }
        // Comes after the warnings and the race count, which are wanted even when nothing is kept.
        if (!keeping) return;
        // The scratched entrant is no starter, but its race has been counted above, so a race of
        // scratched entrants alone still takes up a number. Its bet is counted for the note that
        // the report adds.
        if (e.scratched) {
            scratched_bets += e.bet.has_value();
            return;
        }
        // After files with 9 races in all, first_race is 9 and this file's race 0 becomes number
        // 9.
        const uint32_t at = first_race + race;
        collector.label(at, texts[label.date], texts[label.track]);
        // The collector takes plain numbers, so an absent finish goes in as 0 and absent odds as
        // kUnknown. The win odds are passed on only for a finish of 1, the same rule by which
        // stray_payout warns that others are left out.
        collector.add(at, static_cast<double>(e.rating()), e.breakdown.points,
                      e.morning_line.value_or(odds::kUnknown), e.finish.value_or(0),
                      e.finish == 1 ? e.win_odds.value_or(odds::kUnknown) : odds::kUnknown,
                      {e.odds.value_or(odds::kUnknown), e.bet.value_or(odds::kUnknown), e.post});
    }
};

}  // namespace

void add_races(odds::History& history, std::span<const Race> races) {
    for (const Race& race : races) {
        // The placings are best first; the report wants the card's own order.
        std::vector<const Entrant*> starters;
        // Pointers, not copies: they point into the caller's races and are used only within this
        // turn of the loop.
        for (const Placing& p : race.placings) starters.push_back(&p.entrant);
        std::stable_sort(starters.begin(), starters.end(),
                         [](const Entrant* a, const Entrant* b) { return a->line < b->line; });
        odds::HistoryRace r{race.name, {}};
        for (const Entrant* e : starters) r.starters.push_back(starter_of(*e));
        // Date and track come from the first starter in the file's order. A race with no placings
        // is still added, with neither set.
        if (!starters.empty()) {
            r.date = starters.front()->date;
            r.track = starters.front()->track;
        }
        history.races.push_back(std::move(r));
    }
}

odds::History history_of(std::span<const Race> races, std::span<const Factor> factors) {
    odds::History history;
    for (const Factor& f : factors) history.factors.emplace_back(f.name);
    add_races(history, races);
    return history;
}

std::optional<std::string> stray_payout(const Entrant& e, std::string_view source) {
    // Goes by the finish alone, so in a dead heat each of the starters placed first may carry win
    // odds. A scratched entrant is warned about even if its row says it finished first.
    if (!e.win_odds || (e.finish == 1 && !e.scratched)) return std::nullopt;
    char paid[32];
    std::snprintf(paid, sizeof paid, "%.2f", *e.win_odds);
    const std::string who = e.scratched ? "a scratched entrant"
                            : e.finish  ? "a starter that finished " + std::to_string(*e.finish)
                                        : "a starter without a finish";
    return source_prefix(source) + std::to_string(e.line) + ": warning: win_odds " + paid +
           " is on " + who + ": what the winner paid goes on the winner's row; the report " +
           "leaves it out of the bets";
}

// Ends with 0 only when the report, and the weights if any, have been written. A failure to write
// the report comes after the weights file was replaced, so that file then holds the new weights
// all the same.
int report_files(std::span<const std::string> paths, const ReportSettings& settings,
                 const CardRules& rules, std::FILE* in, std::FILE* out, std::FILE* err) {
    const std::string program(rules.program);
    std::vector<std::string> factors;
    for (const Factor& f : rules.factors) factors.emplace_back(f.name);
    odds::RaceCollector collector(factors.size());
    uint32_t races_before = 0;
    int scratched_bets = 0;
    // Kept apart because they end the run with different statuses; either one stops the later
    // files from being collected.
    bool unreadable = false, bad = false;
    // The files read, by what they are: one file named twice counts its races once.
    std::vector<RunFile> read;
    // Goes in step with read: the two are added to together, so a position found here is the
    // position of the file there.
    std::vector<std::optional<pc::FileIdentity>> identities;
    for (const std::string& path : paths) {
        const RunFile file{"--report", path, false, 0, path == "-" ? in : nullptr};
        const std::optional<pc::FileIdentity> identity = identity_of(file);
        // A file whose identity could not be had matches nothing, not even another without one,
        // and so is read rather than skipped.
        const auto again = std::find_if(identities.begin(), identities.end(),
                                        [&](const auto& id) { return identity && id == identity; });
        if (again != identities.end()) {
            const RunFile& first = read[static_cast<size_t>(again - identities.begin())];
            std::fprintf(err,
                         "%s: warning: %s is %s again (one file by two names): it is read once\n",
                         program.c_str(), named(file).c_str(), named(first).c_str());
            continue;
        }
        read.push_back(file);
        identities.push_back(identity);
        const std::string source = path == "-" ? "(standard input)" : path;
        // After a fault nothing is kept, but every file is still read for its own.
        FileRows rows{collector, races_before, source, !unreadable && !bad};
        // The callback holds rows by reference, so rows is declared before the card and outlives
        // it.
        StreamedCard card(
            source, rules, nullptr,
            [&rows](uint32_t race, const CardRows::Read& read) { rows.row(race, read); },
            StreamedCard::Keep::for_warnings);
        if (const std::string why = stream_card_text(path, program, in, card); !why.empty()) {
            std::fprintf(err, "%s\n", why.c_str());
            // The loop goes on, so that one run names all the files that cannot be read.
            unreadable = true;
            continue;
        }
        card.finish();
        if (!card.faults().empty()) {
            // If the header shows the card to be another program's, that one message replaces the
            // list of faults, which would only describe the mismatch column by column or row by
            // row.
            const auto* header = card.header();
            const auto other = header ? another_programs_card(header->fields, header->line, source,
                                                              rules, settings.others)
                                      : std::nullopt;
            if (other)
                std::fprintf(err, "%s\n", other->c_str());
            else
                for (const std::string& fault : card.faults())
                    std::fprintf(err, "%s\n", fault.c_str());
            bad = true;
            continue;
        }
        // Reached only by a file without faults, so warnings are not mixed in with the faults of a
        // file that was refused.
        card.warnings([&](const std::string& w) { std::fprintf(err, "%s\n", w.c_str()); });
        for (const std::string& w : rows.warnings) std::fprintf(err, "%s\n", w.c_str());
        // Moves on only for a file that was accepted. Two files of 9 and 8 races are numbered 0 to
        // 8 and 9 to 16, so a race 1 in both stays two races.
        races_before += rows.races;
        scratched_bets += rows.scratched_bets;
    }
    // An unreadable file outweighs a faulty one: with one of each, the run ends with kExitNoInput.
    if (unreadable) return kExitNoInput;
    if (bad) return kExitDataError;

    odds::LeftOut left_out;
    // Also fills left_out, which the report needs, so it has to come before make_report.
    const odds::Races races = collector.races(left_out);
    odds::ReportSettings asked;
    asked.program = program;
    // Set only where the rules name a heading; otherwise the report's own default stands.
    if (!rules.post_heading.empty()) asked.post_heading = rules.post_heading;
    asked.default_scale = rules.default_scale;
    asked.scale = settings.scale;
    asked.fit_weights = settings.fit_weights.has_value();
    odds::Report report = odds::make_report(races, left_out, factors, asked);
    if (scratched_bets > 0)
        report.notes.push_back(std::to_string(scratched_bets) +
                               (scratched_bets == 1 ? " bet is" : " bets are") +
                               " on scratched entrants, which did not run: left out, as the "
                               "tote refunds them");

    if (settings.fit_weights) {
        const std::string& path = *settings.fit_weights;
        const std::string shown = pc::escaped(path, 4096);
        odds::WeightsReport& w = *report.weights;
        // Checked again as it is written: by any name, never over a card the report read.
        std::vector<RunFile> files = read;
        files.push_back({"--fit-weights", path, true});
        if (auto twice = one_file_twice(files, program, "the weights were not written")) {
            std::fprintf(err, "%s\n", twice->c_str());
            return 2;
        }
        // Has to come before both the head and the weights text, which read the discounts and the
        // blend from w.rounded.
        with_pricing(report, w.rounded);
        // With nothing fitted, the file is not touched and the run goes on: the report says so in
        // a note instead of ending in an error.
        if (w.weights.empty()) {
            report.notes.push_back("no weights fitted, so " + shown + " is left as it was");
        } else {
            const std::vector<std::string> head = weights_head(program, report);
            const std::string why =
                pc::replace_file(path, odds::weights_text(w.rounded, factors, head));
            if (!why.empty()) {
                std::fprintf(err, "%s: cannot write the weights to %s: %s\n", program.c_str(),
                             shown.c_str(), why.c_str());
                return kExitWriteFailed;
            }
            // Set only once the file has been replaced, so the report does not name a file that
            // was not written.
            w.file = shown;
        }
    }

    // Made only now, so that the notes and the weights file's name set above are in it.
    const std::string written = formatted(settings.format, report);
    // Output is buffered, so a full disk may show only at the flush; both calls are checked before
    // the run counts as done.
    if (std::fwrite(written.data(), 1, written.size(), out) != written.size() ||
        std::fflush(out) != 0) {
        std::fprintf(err, "%s: cannot write the report: %s\n", program.c_str(),
                     std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
