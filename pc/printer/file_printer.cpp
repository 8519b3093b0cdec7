#include "pc/printer/file_printer.h"

#include <cerrno>
#include <cstring>

#include "pc/files/append_file.h"
#include "pc/printer/sheet_text.h"

namespace pc {
namespace {

// Another file beside the sheets' file, for when that one is not the user's own: the name
// with -2, -3, ... before its extension.
std::string sibling(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t at =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

}  // namespace

PrintOutcome keep_in_fallback(const std::string& fallback, std::string_view sheet, std::string why,
                              std::string why_file, const LockWait& wait) {
    PrintOutcome out{true, fallback, std::move(why), std::move(why_file), ""};
    if (fallback.empty()) {
        out.ok = false;
        out.where_why = "no home directory to keep it in";
        return out;
    }
    bool not_ours = false;
    std::string error = append_to_own_file(fallback, sheet, wait, not_ours);
    if (error.empty()) return out;
    // A file there that is not the user's own (a link, another's file, one others can read)
    // is never written to: a new one of the user's own beside it takes the sheet.
    for (int n = 2; not_ours && n <= 20; ++n) {
        const std::string other = sibling(fallback, n);
        bool other_not_ours = false;
        const std::string why_other = append_to_own_file(other, sheet, wait, other_not_ours);
        if (why_other.empty()) {
            out.where = other;
            out.fallback_why = error;
            out.fallback_file = fallback;
            return out;
        }
        if (!other_not_ours) {
            error = why_other;
            out.where = other;
            break;
        }
    }
    out.ok = false;
    out.where_why = std::move(error);
    return out;
}

PrintOutcome FilePrinter::finish_job(const JobInterrupts& interrupts) {
    const std::string sheet = sheet_text(job_);
    job_.clear();
    // The file the user named is taken as named.
    std::string error = append_to_file(path_, sheet, {2, interrupts.answer});
    if (error.empty()) return {true, path_, ""};
    if (fallback_.empty() || fallback_ == path_) return {false, "", error, path_};
    return keep_in_fallback(fallback_, sheet, std::move(error), path_, {2, interrupts.answer});
}

}  // namespace pc
