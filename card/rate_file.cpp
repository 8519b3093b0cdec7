#include "card/rate_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "card/card_stream.h"
#include "pc/files/append_file.h"
#include "pc/quoted.h"

namespace card {
namespace {

// The card is written out whenever this much of it is waiting.
constexpr size_t kWriteAt = size_t{64} << 10;

// Everything into the card, up to the bound: false with `why` when it cannot be read or is
// larger.
bool read_into(StreamedCard& card, std::FILE* f, std::string& why) {
    char buffer[65536];
    size_t n, total = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (total + n > kLargestCard) {
            why = "larger than " + std::to_string(kLargestCard >> 20) + " MiB, more than any card";
            return false;
        }
        total += n;
        card.feed({buffer, n});
    }
    if (std::ferror(f)) why = std::strerror(errno);
    return !std::ferror(f);
}

bool write_out(std::string& text, std::FILE* out) {
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
    return written;
}

}  // namespace

int rate_file(const std::string& path, const RateSettings& settings, const CardRules& rules,
              std::FILE* in, std::FILE* out, std::FILE* err) {
    const std::string program(rules.program);
    const bool from_stdin = path == "-";
    const std::string source = from_stdin ? "(standard input)" : path;
    StreamedCard card(source, rules);
    {
        std::string why;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            from_stdin ? nullptr : pc::open_to_read(path, why), std::fclose);
        if ((!from_stdin && !file) || !read_into(card, from_stdin ? in : file.get(), why)) {
            std::fprintf(err, "%s: cannot read %s: %s\n", program.c_str(),
                         pc::escaped(source, 4096).c_str(), why.c_str());
            return kExitNoInput;
        }
    }
    card.finish();
    if (!card.faults().empty()) {
        for (const std::string& fault : card.faults()) std::fprintf(err, "%s\n", fault.c_str());
        return kExitDataError;
    }
    card.warnings([&](const std::string& warning) { std::fprintf(err, "%s\n", warning.c_str()); });
    std::string text;
    CardWriter writer(settings.format, rules.factors, rules.program,
                      settings.scale.value_or(rules.default_scale), text);
    bool written =
        card.write(writer, [&] { return text.size() < kWriteAt || write_out(text, out); });
    if (written) {
        writer.finish();
        written = write_out(text, out) && std::fflush(out) == 0;
    }
    if (!written) {
        std::fprintf(err, "%s: cannot write the card: %s\n", program.c_str(), std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
