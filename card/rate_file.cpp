#include "card/rate_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "pc/files/append_file.h"
#include "pc/quoted.h"

namespace card {
namespace {

// Everything, up to the bound: false with `why` when it cannot be read or is larger.
bool read_all(std::FILE* f, std::string& text, std::string& why) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (text.size() + n > kLargestCard) {
            why = "larger than " + std::to_string(kLargestCard >> 20) + " MiB, more than any card";
            return false;
        }
        text.append(buffer, n);
    }
    if (std::ferror(f)) why = std::strerror(errno);
    return !std::ferror(f);
}

}  // namespace

std::string read_card_text(const std::string& path, std::string_view program, std::FILE* in,
                           std::string& text) {
    const bool from_stdin = path == "-";
    const std::string source = from_stdin ? "(standard input)" : path;
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        from_stdin ? nullptr : pc::open_to_read(path, why), std::fclose);
    if ((!from_stdin && !file) || !read_all(from_stdin ? in : file.get(), text, why))
        return std::string(program) + ": cannot read " + pc::escaped(source, 4096) + ": " + why;
    return {};
}

int rate_file(const std::string& path, const RateSettings& settings, const CardRules& rules,
              std::FILE* in, std::FILE* out, std::FILE* err) {
    const std::string program(rules.program);
    std::string text;
    const std::string source = path == "-" ? "(standard input)" : path;
    if (const std::string why = read_card_text(path, program, in, text); !why.empty()) {
        std::fprintf(err, "%s\n", why.c_str());
        return kExitNoInput;
    }
    auto card = read_card(text, source, rules);
    if (auto* faults = std::get_if<std::vector<std::string>>(&card)) {
        if (auto other = another_programs_card(text, source, rules, settings.others))
            *faults = {*other};
        for (const std::string& fault : *faults) std::fprintf(err, "%s\n", fault.c_str());
        return kExitDataError;
    }
    const auto& races = std::get<std::vector<Race>>(card);
    for (const Race& race : races)
        for (const std::string& warning : race.warnings) std::fprintf(err, "%s\n", warning.c_str());
    const std::string written =
        format_card(settings.format, races, rules, settings.scale.value_or(rules.default_scale));
    if (std::fwrite(written.data(), 1, written.size(), out) != written.size() ||
        std::fflush(out) != 0) {
        std::fprintf(err, "%s: cannot write the card: %s\n", program.c_str(), std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
