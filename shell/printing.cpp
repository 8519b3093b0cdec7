#include "shell/printing.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace shell {
namespace {

// Text from the outside world (file names, the spooler's words) for the code page 437 screen:
// what the code page lacks shows as "?", the rest as it is.
kit::Text screen_text(std::string_view utf8) {
    return pc::utf8_to_cp437_or(utf8, '?');
}

// One piece of a message for the bar, and how it may give way when the bar is too short.
struct Piece {
    enum Kind { kFixed, kLead, kPath, kReason } kind;
    kit::Text text;
    size_t shown = text.size();
};

// Makes the pieces fit the width. A file name gives way first, from its start, as its end
// tells which file it is; the lead is shortened where the names alone cannot make room; a
// reason is cut only when the rest cannot give way any more (a spooler's message can be
// nearly as long as the bar).
kit::Text fit(std::vector<Piece> pieces, size_t width) {
    // A name keeps its last dozen characters, down to eight only to keep a reason whole.
    constexpr size_t kLeastPath = 12, kLastOfPath = 8, kLeastReason = 10;
    auto total = [&](size_t least_path) {
        size_t n = 0;
        for (const Piece& p : pieces)
            n += p.kind == Piece::kPath ? std::min(p.shown, least_path) : p.shown;
        return n;
    };
    constexpr size_t kAsShown = SIZE_MAX;
    for (Piece& p : pieces) {
        if (p.kind == Piece::kLead && total(kLeastPath) > width) {
            p.text = "Not printed: ";
            p.shown = p.text.size();
        }
    }
    auto longest = [&](Piece::Kind kind, size_t least) -> Piece* {
        Piece* found = nullptr;
        for (Piece& p : pieces)
            if (p.kind == kind && p.shown > least && (!found || p.shown > found->shown)) found = &p;
        return found;
    };
    auto shorten = [&](Piece::Kind kind, size_t least) {
        while (total(kAsShown) > width)
            if (Piece* p = longest(kind, least))
                --p->shown;
            else
                break;
    };
    shorten(Piece::kPath, kLeastPath);
    shorten(Piece::kPath, kLastOfPath);
    shorten(Piece::kReason, kLeastReason);
    kit::Text out;
    for (const Piece& p : pieces) {
        if (p.shown >= p.text.size())
            out += p.text;
        else if (p.kind == Piece::kPath)
            out += "..." + p.text.substr(p.text.size() - (p.shown - 3));
        else
            out += p.text.substr(0, p.shown - 3) + "...";
    }
    return out.substr(0, width);
}

}  // namespace

std::string home_relative(const std::string& path, std::string_view home) {
    if (home.empty() || home == "/") return path;
    std::string prefix(home);
    if (prefix.back() != '/') prefix += '/';
    return path.rfind(prefix, 0) == 0 ? "~/" + path.substr(prefix.size()) : path;
}

void Printing::finish(Printout what) {
    printer_.form_feed();
    printer_.line_end();
    // A spooler can take seconds: the user is told meanwhile, and keys typed wait as ever.
    pc::Machine& pc = screen_.pc;
    if (pc.printer_job_waits()) {
        screen_.bar.show("Sending the " + kit::Text(what.name) + " to the printer...");
        pc.show_frame();
    }
    const pc::PrintOutcome outcome = pc.printer_finish_job();
    note_for_menu(print_outcome_message(outcome, home_, what), !outcome.ok || !outcome.why.empty());
}

kit::Text print_outcome_message(const pc::PrintOutcome& outcome, std::string_view home,
                                Printout what) {
    const std::string name(what.name);
    constexpr size_t kWidth = 78;
    std::vector<Piece> pieces;
    auto add = [&](Piece::Kind kind, std::string_view text) {
        pieces.push_back({kind, screen_text(text)});
    };
    auto add_path = [&](const std::string& path) { add(Piece::kPath, home_relative(path, home)); };
    auto add_reason = [&](const std::string& file, const std::string& why) {
        if (!file.empty()) {
            add_path(file);
            add(Piece::kFixed, ": ");
        }
        add(Piece::kReason, why);
    };
    if (!outcome.ok) {
        add(Piece::kLead, "The " + name + " was not printed: ");
        add_reason(outcome.why_file, outcome.why);
        if (!outcome.where_why.empty()) {
            add(Piece::kFixed, "; ");
            add_reason(outcome.where, outcome.where_why);
        }
    } else if (outcome.no_printer) {
        // No printer at all: how to choose one, and the folder the sheet waits in (the file's
        // name does not fit beside that).
        add(Piece::kFixed, "No printer: lpoptions -d NAME, or HANDICAP_PRINTER=file:PATH");
        add(Piece::kFixed, " -- " + std::string(what.short_name) + " in ");
        const std::string where = home_relative(outcome.where, home);
        const size_t slash = where.rfind('/');
        add(Piece::kPath, screen_text(slash == std::string::npos ? where
                                      : slash == 0               ? std::string("/")
                                                                 : where.substr(0, slash)));
    } else if (outcome.why.empty()) {
        add(Piece::kFixed, "The " + name + " went to ");
        add_path(outcome.where);
        add(Piece::kFixed, ".");
    } else if (!outcome.fallback_why.empty()) {
        // The usual file passed over for another beside it: that is what the user has to
        // put right, so it is said before why the sheet is in a file at all.
        add_reason(outcome.fallback_file, outcome.fallback_why);
        add(Piece::kFixed, " -- " + std::string(what.short_name) + " in ");
        add_path(outcome.where);
    } else {
        add_reason(outcome.why_file, outcome.why);
        add(Piece::kFixed, " -- " + std::string(what.short_name) + " in ");
        add_path(outcome.where);
    }
    return fit(std::move(pieces), kWidth);
}

}  // namespace shell
