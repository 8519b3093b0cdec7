/*
 * Turns one finished Report into three forms: sectioned text for a terminal, CSV with one figure
 * to a row, and a JSON document. No model is fitted here; the code chooses wording, rounding,
 * widths and what to show when a figure is missing. The text is built by section functions that
 * append to one string in a fixed order, using the small padding and number helpers above them.
 * Optional parts are tested before they are followed, but a verdict of use is taken to mean that
 * the fit behind it exists. A missing figure becomes a dash in the text, an empty field in CSV and
 * null in JSON.
 */
#include "odds/report_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "pc/quoted.h"

namespace odds {
namespace {

// The pattern must hold exactly one conversion that takes a double, since nothing checks it
// against the argument. snprintf ends the text within the buffer, so a result longer than 63
// characters is cut rather than written past the end.
std::string format(const char* pattern, double x) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, x);
    return text;
}

// Money is paid in cents: a sum of many stakes and returns carries the binary fractions'
// noise (3830.7999999999993), which a bettor reading the figures should not have to see.
double in_cents(double amount) {
    // For 3830.7999999999993 the product rounds to 383080, which gives 3830.8. A loss of a tenth
    // of a cent rounds to -0, and adding +0.0 turns that into 0, so no form prints a minus before
    // nothing.
    return std::round(amount * 100) / 100 + 0.0;  // never -0
}

// A dash stands for a figure that could not be worked out, which keeps it apart from a true 0.000.
// The pattern is applied only when there is a value.
std::string figure(const std::optional<double>& x, const char* pattern = "%.3f") {
    return x ? format(pattern, *x) : std::string("-");
}

// Four significant digits are for reading: 0.123456 becomes 0.1235. Where the reader is given a
// --scale to type, the sections call scale_text instead.
std::string short_scale(double x) {
    return format("%.4g", x);
}

// Pads in front, for columns of numbers. It counts bytes, unlike left, so it suits text of one
// byte a character. Text already as wide as the column is kept whole and pushes the rest of its
// row along rather than losing digits.
std::string right(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Columns of a text in a terminal: its UTF-8 characters (the bars' blocks take one each).
size_t columns(const std::string& text) {
    size_t n = 0;
    // A byte of the form 10xxxxxx continues a character begun earlier and adds nothing; any other
    // byte starts one and adds 1. A full block is three bytes and so counts once.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Pads behind, by columns and not bytes. The bars need this: five blocks are 15 bytes, and a byte
// count would take a 14-column cell as already full and shift the numbers after it.
std::string left(const std::string& text, size_t width) {
    const size_t n = columns(text);
    return n >= width ? text : text + std::string(width - n, ' ');
}

std::string count(int n) {
    return std::to_string(n);
}

std::string races_text(int n) {
    return count(n) + (n == 1 ? " race" : " races");
}

// A bar of block characters, eighths of a cell, for x of a whole that fills `width` cells.
std::string bar(double x, double whole, int width) {
    static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    // Written as negations so that a NaN, for which every comparison is false, also gives an empty
    // bar and never reaches lround. A zero whole is stopped here before the division.
    if (!(x > 0) || !(whole > 0)) return "";
    // The share is capped at 1 before it is multiplied, so a bar never passes `width` cells.
    // Rounding to eighths first lets a remainder carry into a full cell: 7.6 eighths become 8, one
    // whole block and no part block.
    const int eighths = static_cast<int>(std::lround(std::min(x / whole, 1.0) * width * 8));
    std::string out;
    for (int i = 0; i < eighths / 8; ++i) out += "█";
    // The remainder is 0 to 7, which is the range of the table; 0 picks the empty string.
    return out + kEighths[eighths % 8];
}

// A text in lines of at most 80 columns, broken at spaces, its own first indent kept and the
// later lines indented by `indent`.
std::string wrapped(const std::string& text, const std::string& indent) {
    constexpr size_t kWidth = 80;
    const size_t first = text.find_first_not_of(' ');
    // Text that is empty or all spaces has no word to place and is returned as it came, with its
    // line end.
    if (first == std::string::npos) return text + '\n';
    std::string out, line = text.substr(0, first);
    bool empty = true;  // no word on the line yet
    size_t at = first;
    while (at < text.size()) {
        // Each word runs to the next space or the end of the text. Two spaces in a row give an
        // empty word between them, so the doubled space survives inside a line.
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 is the space that would join the word to the line: after 74 columns a word of 5
        // fits at exactly 80, and one of 6 starts a new line. The test on `empty` lets a word
        // longer than a whole line stand alone, unbroken, instead of leaving a blank line before
        // it.
        if (!empty && columns(line) + 1 + columns(word) > kWidth) {
            out += line + '\n';
            line = indent;
            empty = true;
        }
        if (!empty) line += ' ';
        line += word;
        empty = false;
        at = end + 1;
    }
    // The last line is still pending when the words run out, so it is added here; the result
    // always ends in a newline.
    return out + line + '\n';
}

// A sentence's first letter as a capital.
std::string capitalised(std::string text) {
    // Only the letters a to z are changed. A digit, a capital already there or the first byte of a
    // multi-byte character passes through, and an empty text is tested first because text[0] is
    // read next.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// A field of CSV, quoted where it must be (RFC 4180).
std::string csv_text(const std::string& text) {
    // Without a comma, quote or line end the field needs no quoting and goes out unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    // A quote inside the field is doubled, so a"b is written as "a""b".
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

// Shows the sign on gains too, so that the direction of a difference can be read at once. The
// caller picks the decimals, and gives the same number to unsigned_with for the standard error
// beside it.
std::string signed_with(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%+.*f", decimals, x);
    return text;
}

std::string unsigned_with(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// Takes a share from 0 to 1 and leaves out the sign: 0.1234 becomes 12.3, and the table heads or
// the caller add the %.
std::string percent(double x) {
    return format("%.1f", 100 * x);
}

// Used by both CSV and JSON, so the two forms use the same words. Whatever is not `use` reads as
// keep.
const char* verdict_name(Verdict v) {
    return v == Verdict::use ? "use" : "keep";
}

// What a scorer is, in a few words, for the tables.
std::string label(const std::string& name) {
    // The comparisons table gives each label 17 columns, and the longest one here has 16, which
    // leaves a space before the next column; a longer label would run into it. A name not listed
    // is shown as it is.
    if (name == scorer::kFitted) return "fitted in sample";
    if (name == scorer::kCrossValidated) return "fitted held out";
    if (name == scorer::kDefault) return "default scale";
    if (name == scorer::kInUse) return "your scale";
    if (name == scorer::kUniform) return "uniform, 1/n";
    if (name == scorer::kMorningLine) return "morning line";
    if (name == scorer::kMorningLineShin) return "line by Shin";
    if (name == scorer::kWeights) return "weights held out";
    if (name == scorer::kExactaDiscounted) return "exacta fitted";
    if (name == scorer::kExactaHarville) return "exacta Harville";
    if (name == scorer::kTrifectaDiscounted) return "tri. fitted";
    if (name == scorer::kTrifectaHarville) return "tri. Harville";
    if (name == scorer::kPublic) return "public's odds";
    if (name == scorer::kModel) return "model alone";
    if (name == scorer::kBlend) return "blend held out";
    return name;
}

// The scale the programs rate with unless the advice says otherwise.
std::string in_use_text(const Report& r) {
    return r.scale.in_use ? "your scale, " + scale_text(*r.scale.in_use)
                          : "the default scale, " + scale_text(r.scale.default_scale);
}

// FILE stands in the suggested command when no weights file was named. The path passes through
// pc::escaped before it reaches the terminal, while the CSV and JSON forms carry it unescaped.
std::string weights_file(const WeightsReport& w) {
    return w.file.empty() ? std::string("FILE") : pc::escaped(w.file, 4096);
}

// Puts the conclusions before the tables that support them. The scale has advice in every report;
// weights, finishing order and the public's odds are each mentioned only when the report holds
// advice on them.
void verdict_section(const Report& r, std::string& out) {
    out += "\nVerdict\n";
    const Advice& scale = r.advice.scale;
    // A verdict of use requires a fitted scale, because it is dereferenced without a test. The
    // other branch needs no fit: it names the scale in use, or the default when none was given.
    const std::string scale_head =
        scale.verdict == Verdict::use
            ? "rate with the fitted scale, --scale " + scale_text(*r.scale.fitted)
            : "keep " + in_use_text(r);
    out += wrapped("  Scale: " + scale_head + ". " + capitalised(scale.reason) + '.', "    ");
    // With a verdict of use, r.weights must be present, as its file and its scale are read here.
    // The scale shown is per_point.scale and not the scale of the fit, because the written weights
    // have been rescaled to go with it.
    if (const auto& w = r.advice.weights) {
        const std::string head = w->verdict == Verdict::use
                                     ? "rate with the fitted weights, --weights " +
                                           weights_file(*r.weights) + " --scale " +
                                           scale_text(r.weights->per_point.scale)
                                     : "keep the rating as it is";
        out += wrapped("  Weights: " + head + ". " + capitalised(w->reason) + '.', "    ");
    }
    // The loop does not stop at a match, so the last comparison against the morning line is the
    // one reported, and the order of r.comparisons matters. The Shin row is passed over because it
    // sets one reading of the line against another and says nothing about the model.
    const Comparison* line = nullptr;
    for (const Comparison& c : r.comparisons)
        if (c.b == scorer::kMorningLine && c.a != scorer::kMorningLineShin) line = &c;
    if (line) {
        // Both tests can fail. Then the difference counts as undecided, and the sentence says so
        // even when one log-loss printed after it is lower.
        const std::string said = line->a_better()   ? "the model did better"
                                 : line->b_better() ? "the morning line did better"
                                                    : "the two cannot be told apart";
        out += wrapped("  Morning line: on the " + races_text(line->races) +
                           " where every starter has one, the model (" +
                           (line->a == scorer::kCrossValidated ? std::string("the fitted scale, "
                                                                             "out of sample")
                                                               : in_use_text(r)) +
                           ") scored " + format("%.3f", line->a_log_loss) + " against the line's " +
                           format("%.3f", line->b_log_loss) + " (" +
                           difference_text(line->difference, line->standard_error) +
                           " a race): " + said + '.',
                       "    ");
    }
    // With a verdict of use, r.order must be present. The third-place discount is named only when
    // it differs from 1, since 1 leaves Harville's formula as it was for that place.
    if (const auto& o = r.advice.order) {
        const std::string head =
            o->verdict == Verdict::use
                ? "price exotics with the fitted discounts, second = " +
                      format("%.3f", r.order->written.second) +
                      (r.order->written.third != 1
                           ? ", third = " + format("%.3f", r.order->written.third)
                           : std::string()) +
                      (r.weights ? " (written to " + weights_file(*r.weights) + ")"
                                 : " in a weights file (--fit-weights writes them)")
                : "keep Harville's formula";
        out += wrapped("  Finishing order: " + head + ". " + capitalised(o->reason) + '.', "    ");
    }
    // Advice on the blend requires r.blend, whose race count is read below. Either comparison may
    // be missing, so both pointers are tested before use.
    if (const auto& b = r.advice.blend) {
        const Comparison* to_public = r.comparison(scorer::kBlend, scorer::kPublic);
        const Comparison* alone = r.comparison(scorer::kModel, scorer::kPublic);
        // How much the model adds, a race: the blend held out against the public alone.
        const auto by = [](const Comparison& c) {
            // The comparison is blend less public and a lower log-loss is better, so the sign is
            // turned to read as a gain: a difference of -0.012 with an error of 0.004 reads 0.012
            // +- 0.004 at three decimals. Both numbers share the decimals chosen from the error,
            // and a missing error prints as 0.
            const int decimals = difference_decimals(c.standard_error);
            char text[96];
            std::snprintf(text, sizeof text, "%.*f +- %.*f", decimals, -c.difference, decimals,
                          c.standard_error.value_or(0));
            return std::string(text);
        };
        std::string said = "  Public's odds: on the " + races_text(r.blend->races) +
                           " where every starter has the tote's odds, ";
        // Three outcomes: a gain that can be told from luck, one that cannot, and no held-out
        // score at all. The middle one still prints the figure, so the reader can see how close it
        // came.
        if (to_public)
            said += (to_public->a_better()
                         ? "the model adds to them, by " + by(*to_public) + " a race"
                         : "the model adds nothing to them that " + races_text(to_public->races) +
                               " can tell (" + by(*to_public) + " a race)") +
                    ": the blend, held out, scored " + format("%.3f", to_public->a_log_loss) +
                    " against the public's " + format("%.3f", to_public->b_log_loss);
        else
            said += "the blend could not be scored out of sample";
        if (alone)
            said += "; the model alone scored " + format("%.3f", alone->a_log_loss) + " (" +
                    difference_text(alone->difference, alone->standard_error) + ")";
        // The reason follows a colon here, so it keeps its small first letter, unlike the reasons
        // above that open a sentence and go through capitalised.
        said += std::string(". ") +
                (b->verdict == Verdict::use
                     ? "Price those races by the blend" +
                           (r.weights ? " (model and public are written to " +
                                            weights_file(*r.weights) + ")"
                                      : std::string(" (--fit-weights writes model and public)"))
                     : std::string("Keep the model's chances")) +
                ": " + b->reason + '.';
        out += wrapped(said, "    ");
    }
    // Said once, in lines of its own, so that each rule reads whole.
    const std::string error = format("%.2f", kLargestTellingError);
    const std::string wins = count(kFewestTellingWins);
    out +=
        "  * marks what cannot be told from luck. By rank: too few to tell from luck\n"
        "    (a standard error above " +
        error + ", or under " + wins +
        " winners), or a return within two\n"
        "    standard errors of breaking even. Calibration: the chance given within the\n"
        "    95 % interval of how often it came true. Impact values: within two standard\n"
        "    errors of what luck gives, or under " +
        wins +
        " winners. Comparisons: a difference\n"
        "    within two standard errors.\n";
}

// Shows the fitted scale beside the default and the user's own, then says in words how far apart
// they are. The remarks need a fit, so without one the section ends after the plain figures.
void scale_section(const Report& r, std::string& out) {
    out += "\nThe scale: how strongly a point of rating counts in the chances\n";
    if (r.scale.fitted) {
        // A fitted scale must come with its standard error, which is dereferenced here and used
        // again as a divisor below.
        out += "  fitted   " + left(short_scale(*r.scale.fitted), 9) + " +- " +
               left(short_scale(*r.scale.standard_error), 9) + " from " + races_text(r.races) +
               '\n';
    } else {
        // With no fit the reason takes the place of the error: first that no race's ratings
        // differ, then nothing at all when there were no races, and separable in the cases that
        // remain.
        out += std::string("  fitted   -        ") +
               (r.scale.separation == Separation::no_spread ? "no race's ratings differ"
                : r.races == 0                              ? ""
                                                            : "separable: no scale fits") +
               '\n';
    }
    out += "  default  " + short_scale(r.scale.default_scale) + '\n';
    if (r.scale.in_use) out += "  yours    " + short_scale(*r.scale.in_use) + '\n';
    if (!r.scale.fitted) return;
    // The order of these tests matters. A scale at or below 0 would also pass the second one,
    // since it is under two standard errors, and would then be called mere chance instead of a
    // history in which higher ratings did not win more.
    if (*r.scale.fitted <= 0)
        out += "  At or below 0: in this history a higher rating did not win more often.\n";
    else if (*r.scale.fitted <= 2 * *r.scale.standard_error)
        out += "  Within two standard errors of 0: the ratings cannot be told from chance.\n";
    if (r.advice.scale.verdict == Verdict::use)
        out += "  To rate with the fitted scale: --scale " + scale_text(*r.scale.fitted) + '\n';
    // The fit is measured against the scale the programs would use now: the user's if one was
    // given, else the default.
    const double against = r.scale.in_use.value_or(r.scale.default_scale);
    // Distance in standard errors: a fit of 0.12 with an error of 0.02 stands 4.0 from a default
    // of 0.2. Up to and including 2 the text says that the results cannot tell them apart.
    const double apart = std::fabs(*r.scale.fitted - against) / *r.scale.standard_error;
    const std::string which = r.scale.in_use ? "Yours" : "The default";
    out += apart <= 2
               ? "  " + which +
                     " is within two standard errors of it: the results cannot tell\n"
                     "  them apart.\n"
               : "  " + which + " is " + format("%.1f", apart) + " standard errors from it.\n";
}

// Which races a scorer scored, in words.
std::string races_of(const Report& r, int races, bool lines) {
    // The line rows are settled before any count is compared, so they read the same even when
    // every race happens to have a full line. For the others a count short of r.races is put down
    // to separable folds: 180 scored of 200 gives the last wording.
    if (lines) return "with a line for every starter";
    if (races == r.races) return "all";
    return "all but those of separable folds";
}

void log_loss_section(const Report& r, std::string& out) {
    out +=
        "\nLog-loss per race: the mean of -ln p of the winner (lower is better), each over\n"
        "the races it can score\n";
    out += "                                 Log-loss  Races  Which\n";
    // The rows are gathered first so that one loop lays them all out alike. Both readings of the
    // morning line share one race count, as the report keeps a single figure for the two.
    const struct {
        std::string name;
        std::optional<double> value;
        int races;
        bool lines;
    } rows[] = {
        {"fitted scale, in sample", r.log_loss.fitted, r.log_loss.fitted_races, false},
        {"fitted scale, out of sample", r.log_loss.cross_validated,
         r.log_loss.cross_validated_races, false},
        {"default scale, " + short_scale(r.scale.default_scale), r.log_loss.default_scale,
         r.log_loss.default_races, false},
        {r.scale.in_use ? "your scale, " + short_scale(*r.scale.in_use) : std::string(),
         r.log_loss.in_use, r.log_loss.in_use_races, false},
        {"uniform, 1/n", r.log_loss.uniform, r.log_loss.uniform_races, false},
        {"morning line, proportional", r.log_loss.morning_line, r.log_loss.morning_line_races,
         true},
        {"morning line, Shin's method", r.log_loss.morning_line_shin, r.log_loss.morning_line_races,
         true},
    };
    for (const auto& row : rows) {
        // An empty name marks the row for the user's scale when none was given. Such a row is
        // dropped, whereas a named row without a value stays in the table as none.
        if (row.name.empty()) continue;
        // Without a value the count is shown as 0, whatever the report holds, so that no row
        // claims races beside a dash.
        out += "  " + left(row.name, 31) + right(figure(row.value), 8) +
               right(count(row.value ? row.races : 0), 7) + "  " +
               (row.value ? races_of(r, row.races, row.lines) : std::string("none")) + '\n';
    }
    out += "  Out of sample: each tenth of the races scored by the scale fitted on the rest.\n";
    out += "  Rows over different races are not to be compared: the table below is.\n";
}

// Puts pairs of scorers side by side over the races both could score, which the log-loss table
// above cannot promise. With no pairs even the heading is left out.
void comparisons_section(const Report& r, std::string& out) {
    if (r.comparisons.empty()) return;
    out +=
        "\nCompared on the same races: a - b, the difference of log-loss a race (below 0,\n"
        "a gave the winners more), with its standard error over the races\n";
    out += "  a                b                  Races      a      b      a - b    +-s.e.\n";
    for (const Comparison& c : r.comparisons) {
        // The decimals follow the size of the standard error and are used for the difference as
        // well, so the two can be read against each other in the same row.
        const int decimals = difference_decimals(c.standard_error);
        // The star marks a row whose difference told() does not accept as more than luck.
        out += "  " + left(label(c.a), 17) + left(label(c.b), 17) + right(count(c.races), 7) +
               right(format("%.3f", c.a_log_loss), 7) + right(format("%.3f", c.b_log_loss), 7) +
               right(signed_with(c.difference, decimals), 11) +
               right(c.standard_error ? unsigned_with(*c.standard_error, decimals) : "-", 10) +
               (c.told() ? "" : " *") + '\n';
    }
}

// Shows for each rank how often it won and what flat bets on it returned. Every row needs at least
// one starter, since the win rate divides by that count in both loops.
void rank_section(const Report& r, std::string& out) {
    out += "\nBy rank: a flat one-unit win bet on every starter of the rank\n";
    out += "Rank Starters  Wins Win %                  Bets     ROI  +-s.e.\n";
    // The highest win rate of any rank becomes the full bar, so this pass must come before the
    // rows are written. If the best rank wins 25 % and another 10 %, the second gets 0.4 of 112
    // eighths, rounded to 45: five blocks and five eighths.
    double whole = 0;
    for (const RankReturn& row : r.by_rank)
        whole = std::max(whole, static_cast<double>(row.wins) / row.starters);
    bool bounded = false;
    for (const RankReturn& row : r.by_rank) {
        // The cast comes before the division; two whole numbers would divide to 0 for any rank
        // that won less than every time.
        const double rate = static_cast<double>(row.wins) / row.starters;
        // When a bound on the win rate is present it takes the error's place in the column, as in
        // <4.5%. The less-than sign and the percent sign keep it from being read as a standard
        // error.
        const std::string error = row.win_rate_bound ? "<" + percent(*row.win_rate_bound) + "%"
                                                     : figure(row.roi_standard_error);
        // Remembers whether any row used the bound, so that its footnote appears only below a
        // table that needs it.
        bounded = bounded || row.win_rate_bound;
        out += right(count(row.rank), 4) + right(count(row.starters), 9) +
               right(count(row.wins), 6) + right(percent(rate), 6) + ' ' +
               left(bar(rate, whole, 14), 14) + right(count(row.bets), 8) +
               right(figure(row.roi, "%+.3f"), 8) + right(error, 8) + (row.luck ? " *" : "") + '\n';
    }
    out += "  Bets: the starters whose race's winner's odds are known.\n";
    if (bounded)
        out +=
            "  <X%: none of the rank's bets won, so its error says nothing: at 95 % its\n"
            "  true win rate is under X % (one-sided).\n";
}

void calibration_section(const Report& r, std::string& out) {
    int most = 0;
    for (const CalibrationGroup& g : r.calibration) most = std::max(most, g.starters);
    out += '\n' + wrapped("Calibration at scale " + short_scale(r.calibration_scale) +
                              ": the chance given against how often it came true, the starters "
                              "in " +
                              count(static_cast<int>(r.calibration.size())) +
                              " groups of equal counts by the chance given",
                          "");
    out += "Chance %        Starters  Wins Predicted Observed  95 % interval\n";
    // Each row sets the mean chance given in a group against the share that won, with the interval
    // around it. The figures are stored as shares and shown in percent, while the CSV and JSON
    // keep them as shares.
    for (const CalibrationGroup& g : r.calibration)
        out += right(percent(g.from), 5) + " -" + right(percent(g.to), 6) +
               right(count(g.starters), 9) + right(count(g.wins), 6) +
               right(percent(g.predicted), 10) + right(percent(g.observed), 9) +
               right(percent(g.low), 8) + " -" + right(percent(g.high), 6) + (g.luck ? " *" : "") +
               '\n';
    // The line through the groups is optional, and nothing is printed in its place when it could
    // not be fitted. The intercept carries its sign because it may lie on either side of 0.
    if (const auto& line = r.calibration_line)
        out += wrapped("  Calibration line: slope " + format("%.3f", line->slope) + " +- " +
                           format("%.3f", line->slope_standard_error) + ", intercept " +
                           format("%+.3f", line->intercept) + " +- " +
                           format("%.3f", line->intercept_standard_error) +
                           " (1 and 0 where the chances mean what they say; a slope below 1, "
                           "chances too far apart)",
                       "  ");
}

void impact_section(const Report& r, std::string& out) {
    out +=
        "\nImpact values: the starters with the race's top points for a factor (ties\n"
        "included); their share of the winners over their share of the starters\n";
    out += "Factor              Starters  Wins Impact  Luck +-s.e.\n";
    // The bar is measured against a fixed 3.00 and not the table's largest value, so bars from
    // different histories can be compared. An impact of 1 fills 53 eighths of the 20 cells: six
    // blocks and five eighths. A missing value draws nothing, and the two spaces where no star
    // stands keep the bars in line.
    for (const Impact& row : r.impact)
        out += left(row.factor, 19) + right(count(row.starters), 9) + right(count(row.wins), 6) +
               right(figure(row.impact_value, "%.2f"), 7) + right(figure(row.expected, "%.2f"), 6) +
               right(figure(row.standard_error, "%.2f"), 7) + (row.luck ? " *" : "  ") + "  " +
               bar(row.impact_value.value_or(0), 3.0, 20) + '\n';
    out +=
        "  1.00 is no better than the field; luck: what a factor that tells nothing gets\n"
        "  on these fields; a bar's full width is 3.00\n";
}

// Two decimals already hide the noise of summed fractions, so the tables skip in_cents, which
// serves the CSV and JSON forms.
std::string money(double x) {
    return format("%.2f", x);
}

// A return's row: bets, races, wins, staked, returned, profit, ROI and its error.
std::string returns_row(const Returns& t) {
    // Holds the columns after the label, which the caller writes first. The widths must stay in
    // step with the heading line in bets_section. Where the ROI has no error the cell says none
    // won if there were bets without a win, and a dash otherwise.
    return right(count(t.bets), 6) + right(count(t.races), 6) + right(count(t.wins), 6) +
           right(money(t.staked), 10) + right(money(t.returned), 10) +
           right(format("%+.2f", t.profit()), 10) + right(figure(t.roi, "%+.3f"), 8) +
           right(t.roi_standard_error ? format("%.3f", *t.roi_standard_error)
                                      : std::string(t.bets > 0 && t.wins == 0 ? "none won" : "-"),
                 9) +
           (t.luck ? " *" : "") + '\n';
}

// Both branches fill the same 17 columns, so the race count after them stays in its column when
// there is no fit.
std::string fitted_text(const std::optional<DiscountFit>& f) {
    return f ? right(format("%.3f", f->discount), 9) + right(format("%.3f", f->standard_error), 8)
             : right("-", 9) + right("-", 8);
}

// Takes the order report alone and not the whole Report, so the caller must have tested that it
// exists.
void order_section(const OrderReport& o, std::string& out) {
    out += '\n' + wrapped(
                      "The finishing order: how much the win chances count for second and "
                      "third place (1 is Harville's formula; below 1, the favourites finish "
                      "second and third less often than their win chances say)",
                      "");
    out += "  Place   Discount  +-s.e.   Races\n";
    // The pairs hold pointers, so the two places are read where they lie and not copied. Second
    // and third go through the same loop and cannot drift apart in layout.
    for (const auto& [name, p] : {std::pair{"second", &o.second}, {"third", &o.third}}) {
        std::string why;
        // A reason is given only when there were races and still no fit. With no races the 0 in
        // the race column already explains the dashes.
        if (!p->fit && p->races > 0)
            why = p->separation == PlaceSeparation::none ? "  no fit" : "  separable: no fit";
        out += "  " + left(name, 7) + fitted_text(p->fit) + right(count(p->races), 8) + why + '\n';
    }
    out += wrapped(
        "  Races: those whose finisher there is known, with two starters or more "
        "left to take the place. Exacta and trifecta rows of the comparisons: the "
        "log-loss of the first two (three) in their order, at the discounts fitted "
        "on the other nine tenths, against Harville's formula.",
        "  ");
}

void blend_section(const BlendReport& b, std::string& out) {
    out += '\n' + wrapped(
                      "The public's odds: the blend p ~ exp(a ln model + b ln public), the "
                      "public's chances 1 / odds of the tote's final odds made to sum to 1, "
                      "on the " +
                          races_text(b.races) + " where every starter has them",
                      "");
    out += "  Weight     Fitted  +-s.e.\n";
    // Both weights and both errors come from the one fit, so they are shown together or not at
    // all. The weights multiply logarithms: a public weight of 0 would leave the chances to the
    // model alone, and a model weight of 0 to the public.
    if (b.fit) {
        out += "  model    " + right(format("%.3f", b.fit->blend.model), 8) +
               right(format("%.3f", b.fit->model_error), 8) + '\n';
        out += "  public   " + right(format("%.3f", b.fit->blend.public_odds), 8) +
               right(format("%.3f", b.fit->public_error), 8) + '\n';
    } else {
        out += "  no fit\n";
    }
    // These figures are optional one by one, so any of them can be a dash even when the others
    // have a value.
    out += "  Log-loss: public alone " + figure(b.public_log_loss) + ", model alone " +
           figure(b.model_log_loss) + ", blend " + figure(b.fitted_log_loss) + " in sample, " +
           figure(b.cross_validated_log_loss) + " out of sample\n";
}

// Reports the user's own bets: first all of them, then by date and by track. The two lines on bets
// left out appear only when there are such bets, so that the totals can be squared with the user's
// own record.
void bets_section(const BetsReport& b, std::string& out) {
    out += "\nYour bets (the bet column), on the races whose winner's payout is known\n";
    out += "              Bets Races  Wins    Staked  Returned    Profit     ROI   +-s.e.\n";
    out += "  all       " + returns_row(b.all);
    // Shared by both groupings, and an empty list prints no heading.
    auto groups = [&](const char* what, const std::vector<BetsReport::Group>& list) {
        if (list.empty()) return;
        out += std::string("  by ") + what + '\n';
        for (const BetsReport::Group& g : list) {
            // Bets recorded without a date or track still form a group, and a blank label would
            // look like a misprinted row.
            std::string key = g.key.empty() ? std::string("(none)") : g.key;
            if (columns(key) > 10) key = key.substr(0, 9) + "~";
            out += "  " + left(key, 10) + returns_row(g.returns);
        }
    };
    groups("date", b.by_date);
    groups("track", b.by_track);
    if (b.unpaid > 0)
        out +=
            "  " + count(b.unpaid) + " bets left out: their race's winner's payout is not known.\n";
    if (b.unsettled > 0)
        out += "  " + count(b.unsettled) +
               " bets left out: their race has no result, or a dead heat.\n";
    out += "  ROI: the profit over the stakes; its error over the races.\n";
}

void value_section(const Report& r, std::string& out) {
    out += '\n' + wrapped(
                      "By value: a flat one-unit win bet on every starter with a price (the "
                      "tote's odds where it has them, else its morning line), by the price's "
                      "value at the model's chances, scale " +
                          short_scale(r.pricing_scale) + ": did the overlays pay?",
                      "");
    out += "Value          Starters  Bets  Wins     ROI  +-s.e.\n";
    // Each band sets the starters priced in it beside the bets that could be settled. The second
    // count can be smaller, because a bet needs the odds of the race's winner.
    for (const ValueBand& v : r.by_value) {
        // A band without an upper end leaves its place blank at the same width, so the counts that
        // follow stay in line.
        const std::string band =
            format("%.2f", v.low) + " -" + (v.high ? right(format("%.2f", *v.high), 6) : "      ");
        const Returns& t = v.returns;
        out += left(band, 13) + right(count(v.starters), 10) + right(count(t.bets), 6) +
               right(count(t.wins), 6) + right(figure(t.roi, "%+.3f"), 8) +
               right(t.roi_standard_error ? format("%.3f", *t.roi_standard_error)
                                          : std::string(t.bets > 0 ? "none won" : "-"),
                     9) +
               (t.luck ? " *" : "") + '\n';
    }
    out +=
        "  Value above 1 is an overlay. Bets: the starters whose race's winner's odds are\n"
        "  known; the error over the races.\n";
}

void post_section(const Report& r, std::string& out) {
    // A copy, because the heading is needed twice: in small letters inside the sentence here, and
    // unchanged over its column below.
    std::string post = r.post_heading;
    // tolower takes an int that must be EOF or fit an unsigned char. A plain char can be negative
    // for bytes above 127, so the cast is needed before the call.
    for (char& c : post) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out += '\n' + wrapped("Wins by " + post +
                              " at each track, beside the wins the model expected at scale " +
                              short_scale(r.pricing_scale),
                          "");
    out += "Track         " + right(r.post_heading, 6) + " Starters  Wins Expected  +-s.e.\n";
    for (const PostRow& p : r.by_post) {
        std::string track = p.track.empty() ? std::string("(none)") : p.track;
        if (columns(track) > 14) track = track.substr(0, 13) + "~";
        out += left(track, 14) + right(count(p.number), 6) + right(count(p.starters), 9) +
               right(count(p.wins), 6) + right(format("%.1f", p.expected), 9) +
               right(format("%.1f", p.standard_error), 8) + (p.luck ? " *" : "") + '\n';
    }
    // This star needs its own line because the legend under the verdict does not cover the table
    // by post.
    out += "  * here: the wins within two standard errors of those expected.\n";
}

// Shows the fitted weights, how they score on races held out, and whether to use them. w is the
// caller's r.weights; r itself is needed only for the advice near the end.
void weights_section(const Report& r, const WeightsReport& w, std::string& out) {
    out += "\nYour own weights, fitted at scale " + short_scale(w.scale) + " (a ridge of " +
           format("%g", w.ridge) + " toward 1)\n";
    // Without a fit the per-factor lists cannot be walked and there is no scale to suggest, so the
    // section stops here.
    if (w.weights.empty()) {
        out += "  no fit: no races\n";
        return;
    }
    out += "Factor               Weight  +-s.e.  Per point\n";
    // The lists are parallel: index k means the same factor in the names, weights, errors, rounded
    // values and informative flags. The rounded weight is a whole number of units, and the cast
    // keeps the division by kWeightUnit from dropping its fraction.
    for (size_t k = 0; k < w.factors.size(); ++k)
        out +=
            left(w.factors[k], 19) + right(format("%.3f", w.weights[k]), 8) +
            right(format("%.3f", w.standard_errors[k]), 8) +
            right(format("%.3f", static_cast<double>(w.rounded.thousandths[k]) / kWeightUnit), 11) +
            (w.informative[k] ? "" : "  the same for a race: stays 1") + '\n';
    // Scaling the weights down and the scale up by the same factor leaves their products alone:
    // weights 2 and 4 at scale 0.1 and weights 2/3 and 4/3 at scale 0.3 both give 0.2 and 0.4.
    // This is why a written weight must go with the scale named here and not with the scale of the
    // fit.
    out += wrapped(
        "  Per point: the weights scaled to a mean size of 1, which rate in points of "
        "the usual size at scale " +
            scale_text(w.per_point.scale) + " (the same chances); the file holds them so.",
        "  ");
    out += "Log-loss per race, out of sample (10-fold by race), from " +
           races_text(w.cross_validated_races) + "\n";
    out += "  your weights  " + right(figure(w.cross_validated_log_loss), 6) + "   (in sample " +
           figure(w.fitted_log_loss) + ")\n";
    out += "  one scale     " + right(figure(w.one_scale_log_loss), 6) + '\n';
    out += "  uniform, 1/n  " + right(figure(w.uniform_log_loss), 6) + '\n';
    // Only informative weights count towards the number of races wanted, as a factor that is the
    // same throughout a race gives nothing to fit.
    if (w.too_short)
        out += "  Warning: " + count(w.races) + " races for " + count(w.informative_weights) +
               " weights, too few: a fit wants " + count(kRacesPerWeight) + " races a weight,\n" +
               "  here " + count(kRacesPerWeight * w.informative_weights) +
               ", before its weights mean much.\n";
    if (w.held) out += "  A weight beyond 10 is written as 10 (or -10).\n";
    // Having no advice on the weights is treated like advice to keep the rating: the command to
    // use them appears only after a clear verdict of use.
    if (r.advice.weights && r.advice.weights->verdict == Verdict::use)
        out += "  To rate with them: --weights " + weights_file(w) + " --scale " +
               scale_text(w.per_point.scale) + '\n';
    else
        out += "  Not better than the rating as it is (see the verdict): keep it.\n";
    if (!w.file.empty()) out += "  Written to " + pc::escaped(w.file, 4096) + '\n';
}

}  // namespace

// Builds the whole text in reading order, with the verdict first and its evidence after it.
// Sections for optional parts are called only when the part is there, which is what lets them take
// it by reference.
std::string report_text(const Report& r) {
    std::string out = r.program + ": " + count(r.races) + " races with their winner, " +
                      count(r.starters) + " starters\n";
    out +=
        "(a race counts where two or more started and one finished first; the scratched\n"
        "are left out)\n";
    // Notes come before the check for races, so they are shown even when there is nothing to fit.
    // The indent of six columns lines later text up under the first word after "Note: ".
    for (const std::string& note : r.notes) out += wrapped("Note: " + note, "      ");
    // Stops before the sections, whose tables and advice would have no races to rest on. The CSV
    // and JSON forms have no such stop and write what the report holds, with missing figures left
    // empty or null.
    if (r.races == 0) {
        out +=
            "Nothing to fit: no race has exactly one starter with finish 1. Record each\n"
            "race's result in the finish column (1 for the winner) and win_odds.\n";
        return out;
    }
    verdict_section(r, out);
    scale_section(r, out);
    log_loss_section(r, out);
    comparisons_section(r, out);
    rank_section(r, out);
    if (!r.by_value.empty()) value_section(r, out);
    calibration_section(r, out);
    impact_section(r, out);
    if (r.order) order_section(*r.order, out);
    if (r.blend) blend_section(*r.blend, out);
    if (r.bets) bets_section(*r.bets, out);
    if (!r.by_post.empty()) post_section(r, out);
    if (r.weights) weights_section(r, *r.weights, out);
    out +=
        "\nA model, not a promise: small samples lie, and every figure stands beside the\n"
        "count it rests on.\n";
    return out;
}

// Writes one figure to a row, named by section, group and figure, so a new figure adds rows and
// never changes the columns. The last column gives the number of races, starters or bets the value
// rests on, and is left empty for plain counts and settings.
std::string report_csv(const Report& r) {
    std::string out = "section,group,figure,value,sample\n";
    // Joins its five fields without quoting them. A caller that passes free text, such as a
    // reason, a file, a track or a date, must put it through csv_text first.
    auto row = [&out](const std::string& section, const std::string& group, const char* name,
                      const std::string& value, const std::string& sample) {
        // Factor and scorer names are the programs' own, letters and underscores: no field but
        // a reason or a file needs quotes, and those are quoted where they are made.
        out += section + ',' + group + ',' + name + ',' + value + ',' + sample + '\n';
    };
    // Seventeen significant digits are enough to read back exactly the same double; 0.1 is written
    // as 0.10000000000000001. A plain double converts to the optional by itself, so the same
    // helper serves required and optional figures, and a missing one leaves the field empty
    // instead of 0.
    auto number = [](const std::optional<double>& x) { return x ? format("%.17g", *x) : ""; };
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    const std::string races = count(r.races);
    row("summary", "", "program", r.program, "");
    row("summary", "", "races", races, "");
    row("summary", "", "starters", count(r.starters), "");
    row("summary", "", "several_winners", count(r.several_winners), "");
    row("summary", "", "no_winner", count(r.no_winner), "");
    row("summary", "", "one_starter", count(r.one_starter), "");
    row("advice", "scale", "advice", verdict_name(r.advice.scale.verdict), races);
    row("advice", "scale", "reason", csv_text(r.advice.scale.reason), races);
    if (const auto& w = r.advice.weights) {
        row("advice", "weights", "advice", verdict_name(w->verdict), races);
        row("advice", "weights", "reason", csv_text(w->reason), races);
    }
    row("scale", "", "fitted", number(r.scale.fitted), races);
    row("scale", "", "standard_error", number(r.scale.standard_error), races);
    row("scale", "", "default", number(r.scale.default_scale), "");
    // The rows for the user's scale, here and under log_loss, exist only when a scale was given; a
    // reader must not count on finding them.
    if (r.scale.in_use) row("scale", "", "in_use", number(r.scale.in_use), "");
    row("scale", "", "separable", flag(r.scale.separation != Separation::none), races);
    row("log_loss", "", "fitted", number(r.log_loss.fitted), count(r.log_loss.fitted_races));
    row("log_loss", "", "cross_validated", number(r.log_loss.cross_validated),
        count(r.log_loss.cross_validated_races));
    row("log_loss", "", "default", number(r.log_loss.default_scale),
        count(r.log_loss.default_races));
    if (r.scale.in_use)
        row("log_loss", "", "in_use", number(r.log_loss.in_use), count(r.log_loss.in_use_races));
    row("log_loss", "", "uniform", number(r.log_loss.uniform), count(r.log_loss.uniform_races));
    row("log_loss", "", "morning_line", number(r.log_loss.morning_line),
        count(r.log_loss.morning_line_races));
    row("log_loss", "", "morning_line_shin", number(r.log_loss.morning_line_shin),
        count(r.log_loss.morning_line_races));
    for (const Comparison& c : r.comparisons) {
        // The group joins the two scorer names in the order of the subtraction, so a negative
        // difference favours the one named first.
        const std::string g = c.a + "-" + c.b, n = count(c.races);
        row("comparisons", g, "a_log_loss", number(c.a_log_loss), n);
        row("comparisons", g, "b_log_loss", number(c.b_log_loss), n);
        row("comparisons", g, "difference", number(c.difference), n);
        row("comparisons", g, "standard_error", number(c.standard_error), n);
    }
    for (const RankReturn& k : r.by_rank) {
        const std::string g = count(k.rank);
        row("by_rank", g, "starters", count(k.starters), "");
        row("by_rank", g, "wins", count(k.wins), count(k.starters));
        row("by_rank", g, "roi", number(k.roi), count(k.bets));
        row("by_rank", g, "roi_standard_error", number(k.roi_standard_error), count(k.bets));
        row("by_rank", g, "win_rate_bound", number(k.win_rate_bound), count(k.bets));
        row("by_rank", g, "small_sample", flag(k.small_sample), count(k.bets));
        row("by_rank", g, "luck", flag(k.luck), count(k.bets));
    }
    row("calibration", "", "scale", number(r.calibration_scale), "");
    if (const auto& line = r.calibration_line) {
        row("calibration", "", "slope", number(line->slope), count(r.starters));
        row("calibration", "", "slope_standard_error", number(line->slope_standard_error),
            count(r.starters));
        row("calibration", "", "intercept", number(line->intercept), count(r.starters));
        row("calibration", "", "intercept_standard_error", number(line->intercept_standard_error),
            count(r.starters));
    }
    for (const CalibrationGroup& c : r.calibration) {
        // Groups are named by their bounds at six decimals, finer than the 0.1 % of the printed
        // table, so that groups lying close together still get different names.
        const std::string g = format("%.6f", c.from) + "-" + format("%.6f", c.to);
        const std::string n = count(c.starters);
        row("calibration", g, "starters", n, "");
        row("calibration", g, "wins", count(c.wins), n);
        row("calibration", g, "predicted", number(c.predicted), n);
        row("calibration", g, "observed", number(c.observed), n);
        row("calibration", g, "low", number(c.low), n);
        row("calibration", g, "high", number(c.high), n);
        row("calibration", g, "luck", flag(c.luck), n);
    }
    for (const Impact& i : r.impact) {
        const std::string n = count(i.starters);
        row("impact", i.factor, "starters", n, "");
        row("impact", i.factor, "wins", count(i.wins), n);
        row("impact", i.factor, "impact_value", number(i.impact_value), n);
        row("impact", i.factor, "expected", number(i.expected), n);
        row("impact", i.factor, "standard_error", number(i.standard_error), n);
        row("impact", i.factor, "luck", flag(i.luck), n);
    }
    if (const auto& a = r.advice.order) {
        row("advice", "order", "advice", verdict_name(a->verdict), races);
        row("advice", "order", "reason", csv_text(a->reason), races);
    }
    if (const auto& a = r.advice.blend) {
        row("advice", "blend", "advice", verdict_name(a->verdict), races);
        row("advice", "blend", "reason", csv_text(a->reason), races);
    }
    if (const auto& o = r.order)
        for (const auto& [name, p] : {std::pair{"second", &o->second}, {"third", &o->third}}) {
            const std::string n = count(p->races);
            // Wrapping the value in an optional gives both branches of the choice one type, and a
            // place without a fit then yields an empty field through number. The race count is
            // written either way.
            row("order", name, "discount",
                number(p->fit ? std::optional(p->fit->discount) : std::nullopt), n);
            row("order", name, "standard_error",
                number(p->fit ? std::optional(p->fit->standard_error) : std::nullopt), n);
            row("order", name, "races", n, "");
        }
    if (const auto& b = r.blend) {
        const std::string n = count(b->races);
        row("blend", "", "races", n, "");
        row("blend", "model", "weight",
            number(b->fit ? std::optional(b->fit->blend.model) : std::nullopt), n);
        row("blend", "model", "standard_error",
            number(b->fit ? std::optional(b->fit->model_error) : std::nullopt), n);
        row("blend", "public", "weight",
            number(b->fit ? std::optional(b->fit->blend.public_odds) : std::nullopt), n);
        row("blend", "public", "standard_error",
            number(b->fit ? std::optional(b->fit->public_error) : std::nullopt), n);
        row("blend", "", "log_loss_public", number(b->public_log_loss), n);
        row("blend", "", "log_loss_model", number(b->model_log_loss), n);
        row("blend", "", "log_loss_fitted", number(b->fitted_log_loss), n);
        row("blend", "", "log_loss_cross_validated", number(b->cross_validated_log_loss),
            count(b->cross_validated_races));
    }
    // Shared by the total, the groups by date and track, and the value bands, so all of them carry
    // the same figures. Section and group are written as given, and the callers quote the keys
    // before they pass them.
    auto returns_rows = [&](const std::string& section, const std::string& group,
                            const Returns& t) {
        const std::string n = count(t.bets);
        row(section, group, "bets", n, "");
        row(section, group, "races", count(t.races), "");
        row(section, group, "wins", count(t.wins), n);
        // Rounded to cents before printing, because printing alone would turn a profit of a tiny
        // negative amount into -0.00.
        row(section, group, "staked", format("%.2f", in_cents(t.staked)), n);
        row(section, group, "returned", format("%.2f", in_cents(t.returned)), n);
        row(section, group, "profit", format("%.2f", in_cents(t.profit())), n);
        row(section, group, "roi", number(t.roi), n);
        // The sample here is the races and not the bets, unlike the rows around it: several bets
        // in one race share its result, so the error is taken over races.
        row(section, group, "roi_standard_error", number(t.roi_standard_error), count(t.races));
        row(section, group, "luck", flag(t.luck), n);
    };
    if (const auto& b = r.bets) {
        returns_rows("bets", "all", b->all);
        // Keys come from the user's records and may hold commas or quotes. An empty key gives an
        // empty group field here, where the text form prints (none).
        for (const BetsReport::Group& g : b->by_date)
            returns_rows("bets_by_date", csv_text(g.key), g.returns);
        for (const BetsReport::Group& g : b->by_track)
            returns_rows("bets_by_track", csv_text(g.key), g.returns);
        row("bets", "all", "unpaid", count(b->unpaid), "");
        row("bets", "all", "unsettled", count(b->unsettled), "");
    }
    for (const ValueBand& v : r.by_value) {
        // The top band has no upper end, so its name stops after the hyphen, as in 1.50-.
        const std::string g = format("%.2f", v.low) + "-" + (v.high ? format("%.2f", *v.high) : "");
        row("by_value", g, "starters", count(v.starters), "");
        returns_rows("by_value", g, v.returns);
    }
    for (const PostRow& p : r.by_post) {
        // Track and number are joined first and quoted as one field. Quoting the track alone would
        // leave the number outside the closing quote, which is not valid CSV.
        const std::string g = csv_text(p.track + "/" + count(p.number)), n = count(p.starters);
        row("by_post", g, "starters", n, "");
        row("by_post", g, "wins", count(p.wins), n);
        row("by_post", g, "expected", number(p.expected), n);
        row("by_post", g, "standard_error", number(p.standard_error), n);
        row("by_post", g, "luck", flag(p.luck), n);
    }
    if (const auto& w = r.weights) {
        row("weights", "", "scale", number(w->scale), "");
        row("weights", "", "ridge", number(w->ridge), "");
        // Runs over the fitted weights and not the factor names: with no fit the weights are
        // empty, and a count taken from the names could index past their end.
        for (size_t k = 0; k < w->weights.size(); ++k) {
            row("weights", w->factors[k], "weight", number(w->weights[k]), races);
            row("weights", w->factors[k], "standard_error", number(w->standard_errors[k]), races);
            row("weights", w->factors[k], "written",
                number(static_cast<double>(w->rounded.thousandths[k]) / kWeightUnit), races);
        }
        // The scale that goes with the written weights means something only when there are
        // weights, hence the test.
        if (!w->weights.empty())
            row("weights", "", "written_scale", number(w->per_point.scale), races);
        row("weights", "", "log_loss_fitted", number(w->fitted_log_loss), races);
        row("weights", "", "log_loss_cross_validated", number(w->cross_validated_log_loss),
            count(w->cross_validated_races));
        row("weights", "", "log_loss_one_scale", number(w->one_scale_log_loss), races);
        row("weights", "", "log_loss_uniform", number(w->uniform_log_loss), races);
        row("weights", "", "too_short", flag(w->too_short), races);
        if (!w->file.empty()) row("weights", "", "file", csv_text(w->file), "");
    }
    return out;
}

// Builds the document key by key. The ordered kind of JSON object keeps the order of insertion, so
// the output follows the order of the statements here; the default kind would sort the keys.
std::string report_json(const Report& r) {
    using json = nlohmann::ordered_json;
    // A missing figure becomes null and its key stays, so a reader can tell not known from 0. The
    // explicit json on both sides gives the choice one type.
    auto number = [](const std::optional<double>& x) { return x ? json(*x) : json(nullptr); };
    auto advice = [](const Advice& a) {
        return json{{"advice", verdict_name(a.verdict)}, {"reason", a.reason}};
    };
    json doc;
    doc["program"] = r.program;
    doc["races"] = r.races;
    doc["starters"] = r.starters;
    doc["left_out"] = {{"several_winners", r.several_winners},
                       {"no_winner", r.no_winner},
                       {"one_starter", r.one_starter}};
    // The scale's advice makes this an object at once; the advice on weights, order and blend is
    // added as further keys only when the report has it.
    doc["advice"] = {{"scale", advice(r.advice.scale)}};
    if (r.advice.weights) doc["advice"]["weights"] = advice(*r.advice.weights);
    if (r.advice.order) doc["advice"]["order"] = advice(*r.advice.order);
    if (r.advice.blend) doc["advice"]["blend"] = advice(*r.advice.blend);
    // in_use is present here even without a user's scale, as null, while the log-loss keys of that
    // name below are added only when one was given. Ratings without any spread also prevent a fit
    // but are not reported as separable.
    doc["scale"] = {{"fitted", number(r.scale.fitted)},
                    {"standard_error", number(r.scale.standard_error)},
                    {"default", r.scale.default_scale},
                    {"in_use", number(r.scale.in_use)},
                    {"separable", r.scale.separation != Separation::none &&
                                      r.scale.separation != Separation::no_spread}};
    doc["log_loss"] = {{"fitted", number(r.log_loss.fitted)},
                       {"cross_validated", number(r.log_loss.cross_validated)},
                       {"default", number(r.log_loss.default_scale)},
                       {"uniform", number(r.log_loss.uniform)},
                       {"morning_line", number(r.log_loss.morning_line)},
                       {"morning_line_shin", number(r.log_loss.morning_line_shin)}};
    if (r.scale.in_use) doc["log_loss"]["in_use"] = number(r.log_loss.in_use);
    doc["log_loss_races"] = {{"fitted", r.log_loss.fitted_races},
                             {"cross_validated", r.log_loss.cross_validated_races},
                             {"default", r.log_loss.default_races},
                             {"uniform", r.log_loss.uniform_races},
                             {"morning_line", r.log_loss.morning_line_races},
                             {"morning_line_shin", r.log_loss.morning_line_races}};
    if (r.scale.in_use) doc["log_loss_races"]["in_use"] = r.log_loss.in_use_races;
    doc["morning_line_races"] = r.log_loss.morning_line_races;
    // Set to an empty array before anything is pushed, here and for the lists below, so that a
    // reader finds [] and not a missing key when there are no entries.
    doc["separable_folds"] = json::array();
    // Folds are counted from 0 in the report and from 1 in the output, so fold 0 is written as 1.
    for (int f : r.separable_folds) doc["separable_folds"].push_back(f + 1);
    doc["comparisons"] = json::array();
    // Each inner pair starts with a string, which is how the library knows to build an object from
    // the braces and not an array of arrays. Names go out as the scorers' own and not as the
    // labels of the text table.
    for (const Comparison& c : r.comparisons)
        doc["comparisons"].push_back({{"a", c.a},
                                      {"b", c.b},
                                      {"races", c.races},
                                      {"a_log_loss", c.a_log_loss},
                                      {"b_log_loss", c.b_log_loss},
                                      {"difference", c.difference},
                                      {"standard_error", number(c.standard_error)}});
    doc["by_rank"] = json::array();
    for (const RankReturn& k : r.by_rank)
        doc["by_rank"].push_back({{"rank", k.rank},
                                  {"starters", k.starters},
                                  {"wins", k.wins},
                                  {"roi", number(k.roi)},
                                  {"roi_standard_error", number(k.roi_standard_error)},
                                  {"win_rate_bound", number(k.win_rate_bound)},
                                  {"bets", k.bets},
                                  {"small_sample", k.small_sample},
                                  {"luck", k.luck}});
    doc["calibration_scale"] = r.calibration_scale;
    // The key is written either way, with null for a line that could not be fitted.
    if (const auto& line = r.calibration_line)
        doc["calibration_line"] = {{"slope", line->slope},
                                   {"slope_standard_error", line->slope_standard_error},
                                   {"intercept", line->intercept},
                                   {"intercept_standard_error", line->intercept_standard_error}};
    else
        doc["calibration_line"] = nullptr;
    doc["calibration"] = json::array();
    for (const CalibrationGroup& c : r.calibration)
        doc["calibration"].push_back({{"from", c.from},
                                      {"to", c.to},
                                      {"starters", c.starters},
                                      {"predicted", c.predicted},
                                      {"observed", c.observed},
                                      {"low", c.low},
                                      {"high", c.high},
                                      {"wins", c.wins},
                                      {"luck", c.luck}});
    doc["impact"] = json::array();
    for (const Impact& i : r.impact)
        doc["impact"].push_back({{"factor", i.factor},
                                 {"starters", i.starters},
                                 {"wins", i.wins},
                                 {"impact_value", number(i.impact_value)},
                                 {"expected", number(i.expected)},
                                 {"standard_error", number(i.standard_error)},
                                 {"luck", i.luck}});
    // An empty date or track means that none was recorded, and null says so more plainly than an
    // empty string.
    auto text_or_null = [](const std::string& t) { return t.empty() ? json(nullptr) : json(t); };
    if (const auto& o = r.order) {
        // Used for second and third alike. Discount and error come from the same fit and are null
        // together, while the race count and the separable flag are given in any case.
        auto place = [&](const OrderReport::Place& p) {
            return json{{"discount", p.fit ? json(p.fit->discount) : json(nullptr)},
                        {"standard_error", p.fit ? json(p.fit->standard_error) : json(nullptr)},
                        {"races", p.races},
                        {"separable", p.separation != PlaceSeparation::none}};
        };
        doc["order"] = {{"second", place(o->second)},
                        {"third", place(o->third)},
                        {"written", {{"second", o->written.second}, {"third", o->written.third}}}};
    } else {
        doc["order"] = nullptr;
    }
    if (const auto& b = r.blend) {
        // The flag picks the model's side of the fit or the public's. Without a fit the same two
        // keys hold null, so both sides keep one shape.
        auto weight = [&](bool model) {
            if (!b->fit) return json{{"weight", nullptr}, {"standard_error", nullptr}};
            return json{{"weight", model ? b->fit->blend.model : b->fit->blend.public_odds},
                        {"standard_error", model ? b->fit->model_error : b->fit->public_error}};
        };
        doc["blend"] = {{"races", b->races},
                        {"model", weight(true)},
                        {"public", weight(false)},
                        {"log_loss",
                         {{"public", number(b->public_log_loss)},
                          {"model", number(b->model_log_loss)},
                          {"fitted", number(b->fitted_log_loss)},
                          {"cross_validated", number(b->cross_validated_log_loss)}}},
                        {"cross_validated_races", b->cross_validated_races}};
    } else {
        doc["blend"] = nullptr;
    }
    // Money is rounded to cents, but the ROI and its error go out as they were computed. A reader
    // who divides the rounded profit by the rounded stakes may therefore get a slightly different
    // ratio.
    auto returns = [&](const Returns& t) {
        return json{{"staked", in_cents(t.staked)},
                    {"returned", in_cents(t.returned)},
                    {"profit", in_cents(t.profit())},
                    {"roi", number(t.roi)},
                    {"roi_standard_error", number(t.roi_standard_error)},
                    {"bets", t.bets},
                    {"wins", t.wins},
                    {"races", t.races},
                    {"luck", t.luck}};
    };
    if (const auto& b = r.bets) {
        // The totals over all bets form the top level of this object, and the groupings and
        // left-out counts are then added beside them.
        json bets = returns(b->all);
        auto groups = [&](const char* key, const std::vector<BetsReport::Group>& list) {
            json out = json::array();
            for (const BetsReport::Group& g : list) {
                // Starts as an object holding only the date or track, so that key comes first;
                // update then merges the figures in after it.
                json entry{{key, text_or_null(g.key)}};
                entry.update(returns(g.returns));
                out.push_back(entry);
            }
            return out;
        };
        bets["by_date"] = groups("date", b->by_date);
        bets["by_track"] = groups("track", b->by_track);
        bets["unpaid"] = b->unpaid;
        bets["unsettled"] = b->unsettled;
        doc["bets"] = bets;
    } else {
        doc["bets"] = nullptr;
    }
    doc["by_value"] = json::array();
    // The bands list their counts and ROI only; staked, returned and profit for each band are in
    // the CSV form.
    for (const ValueBand& v : r.by_value)
        doc["by_value"].push_back({{"low", v.low},
                                   {"high", number(v.high)},
                                   {"starters", v.starters},
                                   {"bets", v.returns.bets},
                                   {"wins", v.returns.wins},
                                   {"roi", number(v.returns.roi)},
                                   {"roi_standard_error", number(v.returns.roi_standard_error)},
                                   {"luck", v.returns.luck}});
    doc["by_post"] = json::array();
    for (const PostRow& p : r.by_post)
        doc["by_post"].push_back({{"track", text_or_null(p.track)},
                                  {"number", p.number},
                                  {"starters", p.starters},
                                  {"wins", p.wins},
                                  {"expected", p.expected},
                                  {"standard_error", p.standard_error},
                                  {"luck", p.luck}});
    // The scale at which both the value bands and the expected wins by post were worked out, given
    // once for the two lists above.
    doc["pricing_scale"] = r.pricing_scale;
    if (const auto& w = r.weights) {
        json factors = json::array();
        // Bounded by the fitted weights, as in the CSV, so a report without a fit gives an empty
        // list of factors. The cast on informative makes its entry true or false whatever the list
        // stores.
        for (size_t k = 0; k < w->weights.size(); ++k)
            factors.push_back(
                {{"factor", w->factors[k]},
                 {"weight", w->weights[k]},
                 {"standard_error", w->standard_errors[k]},
                 {"written", static_cast<double>(w->rounded.thousandths[k]) / kWeightUnit},
                 {"informative", static_cast<bool>(w->informative[k])}});
        // The key exists only when the report has weights. written_scale is null without a fit,
        // since there are then no written weights for it to go with.
        doc["weights"] = {
            {"scale", w->scale},
            {"ridge", w->ridge},
            {"races", w->races},
            {"factors", factors},
            {"written_scale", w->weights.empty() ? json(nullptr) : json(w->per_point.scale)},
            {"log_loss",
             {{"fitted", number(w->fitted_log_loss)},
              {"cross_validated", number(w->cross_validated_log_loss)},
              {"one_scale", number(w->one_scale_log_loss)},
              {"uniform", number(w->uniform_log_loss)}}},
            {"too_short", w->too_short}};
        // The file is named only when there is one; its key is otherwise absent and not null.
        if (!w->file.empty()) doc["weights"]["file"] = w->file;
    }
    // Indents by two spaces and ends with a newline. The strings in the document must be valid
    // UTF-8, because dump throws an exception on bytes that are not.
    return doc.dump(2) + '\n';
}

}  // namespace odds
