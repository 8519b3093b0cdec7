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

// Every byte of a file: empty when it is read, else why not.
std::string read_whole(const std::string& path, std::string& text) {
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(pc::open_to_read(path, why), std::fclose);
    if (file && read_all(file.get(), text, why)) return {};
    return why.empty() ? std::string("cannot be read") : why;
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

std::variant<odds::Weights, int> read_weights_file(const std::string& path, const CardRules& rules,
                                                   std::FILE* err) {
    const std::string program(rules.program);
    const std::string shown = pc::escaped(path, 4096);
    std::string text;
    if (const std::string why = read_whole(path, text); !why.empty()) {
        std::fprintf(err, "%s: cannot read %s: %s\n", program.c_str(), shown.c_str(), why.c_str());
        return kExitNoInput;
    }
    const std::vector<std::string> factors = factor_names(rules);
    auto read = odds::read_weights(text, factors);
    if (auto* faults = std::get_if<std::vector<odds::WeightFault>>(&read)) {
        for (const odds::WeightFault& f : *faults)
            std::fprintf(err, "%s:%d: %s\n", shown.c_str(), f.line, f.message.c_str());
        return kExitDataError;
    }
    return std::get<odds::Weights>(std::move(read));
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
    const odds::Weights* weights = settings.weights ? &*settings.weights : nullptr;
    auto card = read_card(text, source, rules, Entrants::needed, weights);
    if (auto* faults = std::get_if<std::vector<std::string>>(&card)) {
        if (auto other = another_programs_card(text, source, rules, settings.others))
            *faults = {*other};
        for (const std::string& fault : *faults) std::fprintf(err, "%s\n", fault.c_str());
        return kExitDataError;
    }
    const auto& races = std::get<std::vector<Race>>(card);
    for (const Race& race : races)
        for (const std::string& warning : race.warnings) std::fprintf(err, "%s\n", warning.c_str());
    const std::string written = format_card(settings.format, races, rules,
                                            settings.scale.value_or(rules.default_scale), weights);
    if (std::fwrite(written.data(), 1, written.size(), out) != written.size() ||
        std::fflush(out) != 0) {
        std::fprintf(err, "%s: cannot write the card: %s\n", program.c_str(), std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
