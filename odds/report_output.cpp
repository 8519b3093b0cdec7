#include "odds/report_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "pc/quoted.h"

namespace odds {
namespace {

constexpr int kBarWidth = 24;

std::string format(const char* pattern, double x) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, x);
    return text;
}

std::string figure(const std::optional<double>& x, const char* pattern = "%.3f") {
    return x ? format(pattern, *x) : std::string("-");
}

std::string scale_text(double x) {
    return format("%.4g", x);
}

std::string right(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Columns of a text in a terminal: its UTF-8 characters (the bars' blocks take one each).
size_t columns(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::string left(const std::string& text, size_t width) {
    const size_t n = columns(text);
    return n >= width ? text : text + std::string(width - n, ' ');
}

std::string count(int n) {
    return std::to_string(n);
}

// A bar of block characters, eighths of a cell, for x of a whole that fills `width` cells.
std::string bar(double x, double whole, int width = kBarWidth) {
    static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    if (!(x > 0) || !(whole > 0)) return "";
    const int eighths = static_cast<int>(std::lround(std::min(x / whole, 1.0) * width * 8));
    std::string out;
    for (int i = 0; i < eighths / 8; ++i) out += "█";
    return out + kEighths[eighths % 8];
}

// A text in lines of at most 80 columns, broken at spaces, the later lines indented.
std::string wrapped(const std::string& text, const std::string& indent) {
    constexpr size_t kWidth = 80;
    std::string out, line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && columns(line) + 1 + columns(word) > kWidth) {
            out += line + '\n';
            line = indent;
        } else if (!line.empty()) {
            line += ' ';
        }
        line += word;
        at = end + 1;
    }
    return out + line + '\n';
}

// A field of CSV, quoted where it must be (RFC 4180).
std::string csv_text(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

std::string percent(double x) {
    return format("%.1f", 100 * x);
}

void scale_section(const Report& r, std::string& out) {
    out += "\nThe scale: how strongly a point of rating counts in the chances\n";
    if (r.scale.fitted) {
        out += "  fitted   " + left(scale_text(*r.scale.fitted), 9) + " +- " +
               left(scale_text(*r.scale.standard_error), 9) + " from " + count(r.races) +
               " races\n";
    } else {
        out += "  fitted   -\n";
    }
    out += "  default  " + scale_text(r.scale.default_scale) + '\n';
    if (r.scale.fitted) {
        const double apart =
            std::fabs(*r.scale.fitted - r.scale.default_scale) / *r.scale.standard_error;
        out += "  To rate with the fitted scale: --scale " + format("%.6g", *r.scale.fitted) + '\n';
        out += apart <= 2
                   ? "  The default is within two standard errors of it: the results cannot "
                     "tell\n  them apart.\n"
                   : "  The default is " + format("%.1f", apart) + " standard errors from it.\n";
    }
}

void log_loss_section(const Report& r, std::string& out) {
    out += "\nLog-loss per race: the mean of -ln p of the winner (lower is better)\n";
    out += "                                       Races\n";
    const struct {
        const char* name;
        std::optional<double> value;
        int races;
    } rows[] = {
        {"fitted scale", r.log_loss.fitted, r.races},
        {"fitted scale, out of sample", r.log_loss.cross_validated, r.races},
        {"default scale", r.log_loss.default_scale, r.races},
        {"uniform, 1/n", r.log_loss.uniform, r.races},
        {"morning line", r.log_loss.morning_line, r.log_loss.morning_line_races},
    };
    double whole = 0;
    for (const auto& row : rows) whole = std::max(whole, row.value.value_or(0));
    for (const auto& row : rows)
        out += "  " + left(row.name, 28) + right(figure(row.value), 6) +
               right(count(row.races), 7) + "  " + bar(row.value.value_or(0), whole) + '\n';
    out += "  Out of sample: each tenth of the races scored by the scale fitted on the rest.\n";
}

void rank_section(const Report& r, std::string& out) {
    out += "\nBy rank: a flat one-unit win bet on every starter of the rank\n";
    out += "Rank Starters  Wins Win %                        Bets     ROI  +-s.e.\n";
    double whole = 0;
    for (const RankReturn& row : r.by_rank)
        whole = std::max(whole, static_cast<double>(row.wins) / row.starters);
    bool flagged = false;
    for (const RankReturn& row : r.by_rank) {
        const double rate = static_cast<double>(row.wins) / row.starters;
        out += right(count(row.rank), 4) + right(count(row.starters), 9) +
               right(count(row.wins), 6) + right(percent(rate), 6) + ' ' +
               left(bar(rate, whole, 20), 20) + right(count(row.bets), 8) +
               right(figure(row.roi, "%+.3f"), 8) + right(figure(row.roi_standard_error), 8) +
               (row.small_sample ? " *" : "") + '\n';
        flagged = flagged || row.small_sample;
    }
    out += "  Bets: the starters whose race's winner's odds are known.\n";
    if (flagged)
        out += "  * too few to tell from luck: a standard error above " +
               format("%.2f", kLargestTellingError) + ", or under " + count(kFewestTellingWins) +
               " winners\n";
}

void calibration_section(const Report& r, std::string& out) {
    out += '\n' + wrapped("Calibration at scale " + scale_text(r.calibration_scale) +
                              ": the chance given against how often it came true",
                          "");
    out += "Chance %   Starters  Wins Predicted Observed\n";
    double whole = 0;
    for (const CalibrationGroup& g : r.calibration) whole = std::max(whole, g.observed);
    for (const CalibrationGroup& g : r.calibration)
        out += right(format("%.0f", 100 * g.from), 3) + "-" + left(format("%.0f", 100 * g.to), 6) +
               right(count(g.starters), 9) + right(count(g.wins), 6) +
               right(percent(g.predicted), 10) + right(percent(g.observed), 9) + "  " +
               bar(g.observed, whole, 20) + '\n';
}

void impact_section(const Report& r, std::string& out) {
    out +=
        "\nImpact values: the starters with the race's top points for a factor (ties\n"
        "included); their share of the winners over their share of the starters\n";
    out += "Factor              Starters  Wins Impact\n";
    for (const Impact& row : r.impact)
        out += left(row.factor, 19) + right(count(row.starters), 9) + right(count(row.wins), 6) +
               right(figure(row.impact_value, "%.2f"), 7) + "  " +
               bar(row.impact_value.value_or(0), 3.0, 30) + '\n';
    out += "  1.00 is no better than the field; a bar's full width is 3.00\n";
}

void weights_section(const WeightsReport& w, std::string& out) {
    out += "\nYour own weights, fitted at scale " + scale_text(w.scale) + " (a ridge of " +
           format("%g", w.ridge) + " toward 1)\n";
    if (w.weights.empty()) {
        out += "  no fit: no races\n";
        return;
    }
    out += "Factor               Weight  +-s.e.\n";
    for (size_t k = 0; k < w.factors.size(); ++k)
        out += left(w.factors[k], 19) + right(format("%.3f", w.weights[k]), 8) +
               right(format("%.3f", w.standard_errors[k]), 8) +
               (w.informative[k] ? "" : "  never differs within a race: stays 1") + '\n';
    out +=
        "Log-loss per race, out of sample (10-fold by race), from " + count(w.races) + " races\n";
    out += "  your weights  " + right(figure(w.cross_validated_log_loss), 6) + "   (in sample " +
           figure(w.fitted_log_loss) + ")\n";
    out += "  one scale     " + right(figure(w.one_scale_log_loss), 6) + '\n';
    out += "  uniform, 1/n  " + right(figure(w.uniform_log_loss), 6) + '\n';
    if (w.too_short)
        out += "  Warning: " + count(w.races) + " races for " + count(w.informative_weights) +
               " weights, too few: a fit wants " + count(kRacesPerWeight) + " races a weight,\n" +
               "  here " + count(kRacesPerWeight * w.informative_weights) +
               ", before its weights mean much.\n";
    if (w.held) out += "  A weight beyond 10 is written as 10 (or -10).\n";
    out += "  To rate with them: --weights FILE --scale " + format("%.6g", w.scale) + '\n';
    if (!w.file.empty()) out += "  Written to " + pc::escaped(w.file, 4096) + '\n';
}

}  // namespace

std::string report_text(const Report& r) {
    std::string out = r.program + ": " + count(r.races) + " races with their winner, " +
                      count(r.starters) + " starters\n";
    out += "(a race counts where one starter finished first; the scratched are left out)\n";
    for (const std::string& note : r.notes) out += wrapped("Note: " + note, "      ");
    if (r.races == 0) {
        out +=
            "Nothing to fit: no race has exactly one starter with finish 1. Record each\n"
            "race's result in the finish column (1 for the winner) and win_odds.\n";
        return out;
    }
    scale_section(r, out);
    log_loss_section(r, out);
    rank_section(r, out);
    calibration_section(r, out);
    impact_section(r, out);
    if (r.weights) weights_section(*r.weights, out);
    out +=
        "\nA model, not a promise: small samples lie, and every figure stands beside the\n"
        "count it rests on.\n";
    return out;
}

std::string report_csv(const Report& r) {
    std::string out = "section,group,figure,value,sample\n";
    auto row = [&out](const std::string& section, const std::string& group, const char* name,
                      const std::string& value, const std::string& sample) {
        // Factor names are the programs' own, letters and underscores: no field needs quotes.
        out += section + ',' + group + ',' + name + ',' + value + ',' + sample + '\n';
    };
    auto number = [](const std::optional<double>& x) { return x ? format("%.17g", *x) : ""; };
    const std::string races = count(r.races);
    row("summary", "", "program", r.program, "");
    row("summary", "", "races", races, "");
    row("summary", "", "starters", count(r.starters), "");
    row("summary", "", "several_winners", count(r.several_winners), "");
    row("summary", "", "no_winner", count(r.no_winner), "");
    row("scale", "", "fitted", number(r.scale.fitted), races);
    row("scale", "", "standard_error", number(r.scale.standard_error), races);
    row("scale", "", "default", number(r.scale.default_scale), "");
    row("log_loss", "", "fitted", number(r.log_loss.fitted), races);
    row("log_loss", "", "cross_validated", number(r.log_loss.cross_validated), races);
    row("log_loss", "", "default", number(r.log_loss.default_scale), races);
    row("log_loss", "", "uniform", number(r.log_loss.uniform), races);
    row("log_loss", "", "morning_line", number(r.log_loss.morning_line),
        count(r.log_loss.morning_line_races));
    for (const RankReturn& k : r.by_rank) {
        const std::string g = count(k.rank);
        row("by_rank", g, "starters", count(k.starters), "");
        row("by_rank", g, "wins", count(k.wins), count(k.starters));
        row("by_rank", g, "roi", number(k.roi), count(k.bets));
        row("by_rank", g, "roi_standard_error", number(k.roi_standard_error), count(k.bets));
        row("by_rank", g, "small_sample", k.small_sample ? "1" : "0", count(k.bets));
    }
    row("calibration", "", "scale", number(r.calibration_scale), "");
    for (const CalibrationGroup& c : r.calibration) {
        const std::string g = format("%.2f", c.from) + "-" + format("%.2f", c.to);
        row("calibration", g, "starters", count(c.starters), "");
        row("calibration", g, "wins", count(c.wins), count(c.starters));
        row("calibration", g, "predicted", number(c.predicted), count(c.starters));
        row("calibration", g, "observed", number(c.observed), count(c.starters));
    }
    for (const Impact& i : r.impact) {
        row("impact", i.factor, "starters", count(i.starters), "");
        row("impact", i.factor, "wins", count(i.wins), count(i.starters));
        row("impact", i.factor, "impact_value", number(i.impact_value), count(i.starters));
    }
    if (const auto& w = r.weights) {
        row("weights", "", "scale", number(w->scale), "");
        row("weights", "", "ridge", number(w->ridge), "");
        for (size_t k = 0; k < w->weights.size(); ++k) {
            row("weights", w->factors[k], "weight", number(w->weights[k]), races);
            row("weights", w->factors[k], "standard_error", number(w->standard_errors[k]), races);
        }
        row("weights", "", "log_loss_fitted", number(w->fitted_log_loss), races);
        row("weights", "", "log_loss_cross_validated", number(w->cross_validated_log_loss), races);
        row("weights", "", "log_loss_one_scale", number(w->one_scale_log_loss), races);
        row("weights", "", "log_loss_uniform", number(w->uniform_log_loss), races);
        row("weights", "", "too_short", w->too_short ? "1" : "0", races);
        if (!w->file.empty()) row("weights", "", "file", csv_text(w->file), "");
    }
    return out;
}

std::string report_json(const Report& r) {
    using json = nlohmann::ordered_json;
    auto number = [](const std::optional<double>& x) { return x ? json(*x) : json(nullptr); };
    json doc;
    doc["program"] = r.program;
    doc["races"] = r.races;
    doc["starters"] = r.starters;
    doc["left_out"] = {{"several_winners", r.several_winners}, {"no_winner", r.no_winner}};
    doc["scale"] = {{"fitted", number(r.scale.fitted)},
                    {"standard_error", number(r.scale.standard_error)},
                    {"default", r.scale.default_scale}};
    doc["log_loss"] = {{"fitted", number(r.log_loss.fitted)},
                       {"cross_validated", number(r.log_loss.cross_validated)},
                       {"default", number(r.log_loss.default_scale)},
                       {"uniform", number(r.log_loss.uniform)},
                       {"morning_line", number(r.log_loss.morning_line)}};
    doc["morning_line_races"] = r.log_loss.morning_line_races;
    doc["by_rank"] = json::array();
    for (const RankReturn& k : r.by_rank)
        doc["by_rank"].push_back({{"rank", k.rank},
                                  {"starters", k.starters},
                                  {"wins", k.wins},
                                  {"roi", number(k.roi)},
                                  {"roi_standard_error", number(k.roi_standard_error)},
                                  {"bets", k.bets},
                                  {"small_sample", k.small_sample}});
    doc["calibration_scale"] = r.calibration_scale;
    doc["calibration"] = json::array();
    for (const CalibrationGroup& c : r.calibration)
        doc["calibration"].push_back({{"from", c.from},
                                      {"to", c.to},
                                      {"starters", c.starters},
                                      {"predicted", c.predicted},
                                      {"observed", c.observed},
                                      {"wins", c.wins}});
    doc["impact"] = json::array();
    for (const Impact& i : r.impact)
        doc["impact"].push_back({{"factor", i.factor},
                                 {"starters", i.starters},
                                 {"wins", i.wins},
                                 {"impact_value", number(i.impact_value)}});
    if (const auto& w = r.weights) {
        json factors = json::array();
        for (size_t k = 0; k < w->weights.size(); ++k)
            factors.push_back(
                {{"factor", w->factors[k]},
                 {"weight", w->weights[k]},
                 {"standard_error", w->standard_errors[k]},
                 {"written", static_cast<double>(w->rounded.thousandths[k]) / kWeightUnit},
                 {"informative", static_cast<bool>(w->informative[k])}});
        doc["weights"] = {{"scale", w->scale},
                          {"ridge", w->ridge},
                          {"races", w->races},
                          {"factors", factors},
                          {"log_loss",
                           {{"fitted", number(w->fitted_log_loss)},
                            {"cross_validated", number(w->cross_validated_log_loss)},
                            {"one_scale", number(w->one_scale_log_loss)},
                            {"uniform", number(w->uniform_log_loss)}}},
                          {"too_short", w->too_short}};
        if (!w->file.empty()) doc["weights"]["file"] = w->file;
    }
    return doc.dump(2) + '\n';
}

}  // namespace odds
