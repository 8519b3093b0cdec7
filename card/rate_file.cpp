/*
 * Reads a card from a named file or standard input, has it checked, and writes it out in the
 * chosen format, turning failures into lines on err and an exit status. rate_file drives the run:
 * stream_card_text feeds a StreamedCard, finish() ends the feeding, faults end the run before any
 * output, and only then does a CardWriter fill a text buffer that write_out empties into out.
 * Weights and exacta pays are read whole from files of their own, and their readers return either
 * the parsed value or an exit status. Where a reader returns a string, empty means success.
 */
#include "card/rate_file.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "card/card_stream.h"
#include "pc/files/append_file.h"
#include "pc/quoted.h"

namespace card {
namespace {

// Everything, piece by piece to `take`, up to the bound: false with `why` when it cannot be read
// or is larger.
bool read_pieces(std::FILE* f, std::string& why,
                 const std::function<void(std::string_view)>& take) {
    char buffer[65536];
    size_t n, total = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // The bound is checked before the piece is handed on, so `take` never sees bytes past it,
        // though it has already had the earlier pieces. A card of exactly kLargestCard bytes
        // passes; one byte more is refused, and the message says 1024 MiB (2^30 >> 20).
        if (total + n > kLargestCard) {
            why = "larger than " + std::to_string(kLargestCard >> 20) + " MiB, more than any card";
            return false;
        }
        total += n;
        take({buffer, n});
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells the two
    // apart.
    if (std::ferror(f)) why = std::strerror(errno);
    return !std::ferror(f);
}

// Everything into the card's own room, up to the bound: false with `why` as read_pieces.
bool read_into(std::FILE* f, std::string& why, StreamedCard& card) {
    size_t total = 0;
    for (;;) {
        // Reading straight into the card's own span saves a copy. The span must not be empty: a
        // read of 0 into a room of 0 would not count as short below, and the loop would not end.
        const std::span<char> room = card.room();
        const size_t n = std::fread(room.data(), 1, room.size(), f);
        if (total + n > kLargestCard) {
            why = "larger than " + std::to_string(kLargestCard >> 20) + " MiB, more than any card";
            return false;
        }
        total += n;
        // Tells the card how much of its room was filled, after the bound check, so a read that
        // crosses the bound is not counted as card text.
        if (n > 0) card.fed(n);
        // A short read means the end or an error. A file that exactly fills the room takes one
        // more turn, which reads 0 and stops here.
        if (n < room.size()) break;
    }
    if (std::ferror(f)) why = std::strerror(errno);
    return !std::ferror(f);
}

// Appends to `text` without clearing it, and on failure leaves the pieces read so far in it.
bool read_all(std::FILE* f, std::string& text, std::string& why) {
    return read_pieces(f, why, [&](std::string_view piece) { text += piece; });
}

// The card is written out whenever this much of it is waiting.
constexpr size_t kWriteAt = size_t{64} << 10;

// Clears `text` even when the write falls short, so a failed piece is not tried again. Empty text
// counts as written.
bool write_out(std::string& text, std::FILE* out) {
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
    return written;
}

// Every byte of a file: empty when it is read, else why not.
std::string read_whole(const std::string& path, std::string& text) {
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(pc::open_to_read(path, why), std::fclose);
    if (file && read_all(file.get(), text, why)) return {};
    // An empty string would mean success to the caller, so a failure with no reason gets a general
    // one.
    return why.empty() ? std::string("cannot be read") : why;
}

}  // namespace

std::string read_card_text(const std::string& path, std::string_view program, std::FILE* in,
                           std::string& text) {
    const bool from_stdin = path == "-";
    const std::string source = from_stdin ? "(standard input)" : path;
    std::string why;
    // Owns only a file opened here: standard input leaves it null, and `in` stays open for the
    // caller.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        from_stdin ? nullptr : pc::open_to_read(path, why), std::fclose);
    if ((!from_stdin && !file) || !read_all(from_stdin ? in : file.get(), text, why))
        return std::string(program) + ": cannot read " + pc::escaped(source, 4096) + ": " + why;
    return {};
}

std::string stream_card_text(const std::string& path, std::string_view program, std::FILE* in,
                             StreamedCard& card) {
    const bool from_stdin = path == "-";
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        from_stdin ? nullptr : pc::open_to_read(path, why), std::fclose);
    // A file (never a pipe: open_to_read takes regular files only) says its size.
    if (file && std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        std::rewind(file.get());
        // The size is only a hint given before the first byte; an empty file or a failed ftell
        // (-1) gives none, and the reading goes on the same.
        if (size > 0) card.expect(static_cast<uint64_t>(size));
    }
    if ((!from_stdin && !file) || !read_into(from_stdin ? in : file.get(), why, card))
        return std::string(program) + ": cannot read " +
               pc::escaped(from_stdin ? "(standard input)" : path, 4096) + ": " + why;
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
    std::vector<std::string> former;
    // One former name per factor, in the order of rules.factors.
    for (const Factor& f : rules.factors) former.emplace_back(f.former);
    auto read = odds::read_weights(text, factors, former);
    if (auto* faults = std::get_if<std::vector<odds::WeightFault>>(&read)) {
        for (const odds::WeightFault& f : *faults)
            std::fprintf(err, "%s:%d: %s\n", shown.c_str(), f.line, f.message.c_str());
        return kExitDataError;
    }
    return std::get<odds::Weights>(std::move(read));
}

std::variant<ExactaPays, int> read_exacta_pays_file(const std::string& path,
                                                    std::string_view program, std::FILE* err) {
    const std::string shown = pc::escaped(path, 4096);
    std::string text;
    if (const std::string why = read_whole(path, text); !why.empty()) {
        std::fprintf(err, "%.*s: cannot read %s: %s\n", static_cast<int>(program.size()),
                     program.data(), shown.c_str(), why.c_str());
        return kExitNoInput;
    }
    auto read = read_exacta_pays(text, path);
    if (auto* faults = std::get_if<std::vector<std::string>>(&read)) {
        // Printed as they come, with no file name or line added here, unlike the weights' faults.
        for (const std::string& f : *faults) std::fprintf(err, "%s\n", f.c_str());
        return kExitDataError;
    }
    return std::get<ExactaPays>(std::move(read));
}

int rate_file(const std::string& path, const RateSettings& settings, const CardRules& rules,
              std::FILE* in, std::FILE* out, std::FILE* err) {
    const std::string program(rules.program);
    const bool from_stdin = path == "-";
    const std::string source = from_stdin ? "(standard input)" : path;
    // Points into `settings`, which therefore has to outlive both the card and the pricing.
    const odds::Weights* weights = settings.weights ? &*settings.weights : nullptr;
    StreamedCard card(source, rules, weights);
    // Set before the first byte is fed, so that it holds for every row.
    if (settings.rows_in_full) card.read_rows_in_full();
    if (const std::string why = stream_card_text(path, program, in, card); !why.empty()) {
        std::fprintf(err, "%s\n", why.c_str());
        return kExitNoInput;
    }
    card.finish();
    if (!card.faults().empty()) {
        // A card meant for another program, or one with the wrong separator, can fault on many
        // rows for one cause. Those two are tried first, and a match prints its single line in
        // place of the whole list.
        if (card.header())
            if (auto other = another_programs_card(card.header()->fields, card.header()->line,
                                                   source, rules, settings.others)) {
                std::fprintf(err, "%s\n", other->c_str());
                return kExitDataError;
            }
        if (auto other = misseparated_card(card.head(), source, rules)) {
            std::fprintf(err, "%s\n", other->c_str());
            return kExitDataError;
        }
        for (const std::string& fault : card.faults()) std::fprintf(err, "%s\n", fault.c_str());
        return kExitDataError;
    }
    card.warnings([&](const std::string& warning) { std::fprintf(err, "%s\n", warning.c_str()); });
    std::string text;
    // The weights' blend and discounts price the races in every format; the CSV names no
    // weights, as its ratings are the weighted ones already.
    const Pricing pricing{settings.scale.value_or(rules.default_scale), weights, settings.exotics,
                          settings.staking, settings.pays ? &*settings.pays : nullptr};
    CardWriter writer(settings.format, rules, pricing, text);
    // The callback returns true to go on: with 65,535 bytes waiting it writes nothing, with 65,536
    // it empties the buffer into `out`. A failed write returns false and makes `written` false.
    bool written =
        card.write(writer, [&] { return text.size() < kWriteAt || write_out(text, out); });
    if (written) {
        writer.finish();
        // Sends what is left under kWriteAt along with anything finish() added. The flush matters
        // because a full disk may show only when stdio's own buffer is emptied.
        written = write_out(text, out) && std::fflush(out) == 0;
    }
    if (!written) {
        std::fprintf(err, "%s: cannot write the card: %s\n", program.c_str(), std::strerror(errno));
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace card
