#include "card/history_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <variant>
#include <vector>

#include "card/rate_file.h"
#include "odds/report.h"
#include "odds/report_output.h"
#include "odds/weights.h"
#include "pc/files/append_file.h"
#include "pc/quoted.h"

namespace card {
namespace {

odds::Starter starter_of(const Entrant& e) {
    odds::Starter s;
    s.rating = static_cast<double>(e.rating());
    s.points.assign(e.breakdown.points.begin(), e.breakdown.points.end());
    s.finish = e.finish;
    s.morning_line = e.morning_line;
    s.win_odds = e.win_odds;
    return s;
}

std::string formatted(Format format, const odds::Report& report) {
    switch (format) {
        case Format::csv:
            return odds::report_csv(report);
        case Format::json:
            return odds::report_json(report);
        case Format::text:
            break;
    }
    return odds::report_text(report);
}

// A number as the weights file's comments and the text of the report show a scale.
std::string scale_text(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", scale);
    return text;
}

}  // namespace

void add_races(odds::History& history, std::span<const Race> races) {
    for (const Race& race : races) {
        // The placings are best first; the report wants the card's own order.
        std::vector<const Entrant*> starters;
        for (const Placing& p : race.placings) starters.push_back(&p.entrant);
        std::stable_sort(starters.begin(), starters.end(),
                         [](const Entrant* a, const Entrant* b) { return a->line < b->line; });
        odds::HistoryRace r{race.name, {}};
        for (const Entrant* e : starters) r.starters.push_back(starter_of(*e));
        history.races.push_back(std::move(r));
    }
}

odds::History history_of(std::span<const Race> races, std::span<const Factor> factors) {
    odds::History history;
    for (const Factor& f : factors) history.factors.emplace_back(f.name);
    add_races(history, races);
    return history;
}

int report_files(std::span<const std::string> paths, const ReportSettings& settings,
                 const CardRules& rules, std::FILE* in, std::FILE* out, std::FILE* err) {
    const std::string program(rules.program);
    odds::History history = history_of({}, rules.factors);
    bool unreadable = false, bad = false;
    for (const std::string& path : paths) {
        std::string text;
        if (const std::string why = read_card_text(path, program, in, text); !why.empty()) {
            std::fprintf(err, "%s\n", why.c_str());
            unreadable = true;
            continue;
        }
        const auto card = read_card(text, path == "-" ? "(standard input)" : path, rules);
        if (const auto* faults = std::get_if<std::vector<std::string>>(&card)) {
            for (const std::string& fault : *faults) std::fprintf(err, "%s\n", fault.c_str());
            bad = true;
            continue;
        }
        const auto& races = std::get<std::vector<Race>>(card);
        for (const Race& race : races)
            for (const std::string& warning : race.warnings)
                std::fprintf(err, "%s\n", warning.c_str());
        if (!unreadable && !bad) add_races(history, races);
    }
    if (unreadable) return kExitNoInput;
    if (bad) return kExitDataError;

    odds::ReportSettings asked;
    asked.program = program;
    asked.default_scale = rules.default_scale;
    asked.scale = settings.scale;
    asked.fit_weights = settings.fit_weights.has_value();
    odds::Report report = odds::make_report(history, asked);

    if (settings.fit_weights) {
        const std::string& path = *settings.fit_weights;
        const std::string shown = pc::escaped(path, 4096);
        odds::WeightsReport& w = *report.weights;
        if (w.weights.empty()) {
            report.notes.push_back("no weights fitted, so " + shown + " is left as it was");
        } else {
            const std::string comments[] = {
                program + "'s weights, fitted by --report to " + std::to_string(w.races) +
                    (w.races == 1 ? " race" : " races") + " at scale " + scale_text(w.scale),
                "rate with them: --weights FILE --scale " + scale_text(w.scale)};
            const std::string why =
                pc::replace_file(path, odds::weights_text(w.rounded, history.factors, comments));
            if (!why.empty()) {
                std::fprintf(err, "%s: cannot write the weights to %s: %s\n", program.c_str(),
                             shown.c_str(), why.c_str());
                return kExitWriteFailed;
            }
            w.file = shown;
        }
    }

    const std::string written = formatted(settings.format, report);
    if (std::fwrite(written.data(), 1, written.size(), out) != written.size() ||
        std::fflush(out) != 0) {
        std::fprintf(err, "%s: cannot write the report: %s\n", program.c_str(),
                     std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
