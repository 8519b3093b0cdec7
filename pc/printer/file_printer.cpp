#include "pc/printer/file_printer.h"

#include "pc/files/append_file.h"
#include "pc/printer/sheet_text.h"

namespace pc {

PrintOutcome keep_in_fallback(const std::string& fallback, std::string_view sheet, std::string why,
                              std::string why_file) {
    PrintOutcome out{true, fallback, std::move(why), std::move(why_file), ""};
    if (fallback.empty()) {
        out.ok = false;
        out.where_why = "no home directory to keep it in";
    } else if (std::string error = append_to_file(fallback, sheet); !error.empty()) {
        out.ok = false;
        out.where_why = std::move(error);
    }
    return out;
}

PrintOutcome FilePrinter::finish_job(const JobInterrupts&) {
    const std::string sheet = sheet_text(job_);
    job_.clear();
    std::string error = append_to_file(path_, sheet);
    if (error.empty()) return {true, path_, ""};
    if (fallback_.empty() || fallback_ == path_) return {false, "", error, path_};
    return keep_in_fallback(fallback_, sheet, std::move(error), path_);
}

}  // namespace pc
