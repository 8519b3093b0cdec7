#include "card/rate_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "pc/files/append_file.h"

namespace card {
namespace {

bool read_all(std::FILE* f, std::string& text) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return !std::ferror(f);
}

}  // namespace

int rate_file(const std::string& path, Format format, const CardRules& rules, std::FILE* in,
              std::FILE* out, std::FILE* err) {
    const std::string program(rules.program);
    std::string text;
    const bool from_stdin = path == "-";
    const std::string source = from_stdin ? "(standard input)" : path;
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            from_stdin ? nullptr : pc::open_to_read(path), std::fclose);
        if (!from_stdin && !file) {
            std::fprintf(err, "%s: cannot read %s: %s\n", program.c_str(), path.c_str(),
                         std::strerror(errno));
            return kExitNoInput;
        }
        if (!read_all(from_stdin ? in : file.get(), text)) {
            std::fprintf(err, "%s: cannot read %s: %s\n", program.c_str(), source.c_str(),
                         std::strerror(errno));
            return kExitNoInput;
        }
    }
    auto card = read_card(text, source, rules);
    if (auto* faults = std::get_if<std::vector<std::string>>(&card)) {
        for (const std::string& fault : *faults) std::fprintf(err, "%s\n", fault.c_str());
        return kExitDataError;
    }
    const std::string written = format_card(format, std::get<std::vector<Race>>(card), rules);
    if (std::fwrite(written.data(), 1, written.size(), out) != written.size() ||
        std::fflush(out) != 0) {
        std::fprintf(err, "%s: cannot write the card: %s\n", program.c_str(), std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
