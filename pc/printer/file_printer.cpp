#include "pc/printer/file_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/printer/sheet_text.h"

namespace pc {

std::string append_to_file(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    std::string error;
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            break;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
    return error;
}

PrintOutcome FilePrinter::finish_job() {
    std::string error = append_to_file(path_, sheet_text(job_));
    job_.clear();
    if (!error.empty()) return {false, path_, path_ + ": " + error};
    return {true, path_, ""};
}

}  // namespace pc
