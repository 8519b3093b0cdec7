#include "card/csv_table.h"

#include <csv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace card {

// libcsv's callbacks, into the stream that fed it.
struct CsvCallbacks {
    static void on_field(void* data, size_t size, void* stream) {
        auto* s = static_cast<CsvStream*>(stream);
        s->bytes_.append(static_cast<const char*>(data), size);
        s->ends_.push_back(s->bytes_.size());
    }
    static void on_record(int, void* stream) {
        auto* s = static_cast<CsvStream*>(stream);
        s->record_line_ = s->start_line_ ? s->start_line_ : s->line_;
        s->record_begin_ = s->start_line_ ? s->start_offset_ : s->offset_;
        s->record_end_ = s->offset_ + s->line_size_;
        s->complete_ = true;
        s->start_line_ = 0;
    }
};

namespace {

extern "C" void field_read(void* data, size_t size, void* stream) {
    CsvCallbacks::on_field(data, size, stream);
}

extern "C" void record_read(int end, void* stream) {
    CsvCallbacks::on_record(end, stream);
}

// RFC 4180 keeps the blanks around a field; libcsv's default would trim them.
extern "C" int no_spaces(unsigned char) {
    return 0;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Where the first line of `text` ends, its end included: LF, CRLF, or a CR alone as old
// Macintosh files have it, which libcsv also ends a record with. npos where the text holds no
// whole line yet: no line end, or a CR last, which a LF may follow in the next piece.
size_t line_length(std::string_view text) {
    // A loop: find_first_of looks each byte up in the set of two, several times slower.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return i + 1;
        if (text[i] == '\r') {
            if (i + 1 == text.size()) return std::string_view::npos;
            return i + (text[i + 1] == '\n' ? 2 : 1);
        }
    }
    return std::string_view::npos;
}

bool blank_line(std::string_view line) {
    return line.find_first_not_of("\r\n") == std::string_view::npos;
}

}  // namespace

CsvStream::CsvStream(bool split_plain_lines)
    : parser_(std::make_unique<csv_parser>()), split_plain_lines_(split_plain_lines) {
    if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) {
        parser_.reset();
        fault_ = CsvFault{0, "out of memory reading the file"};
        return;
    }
    csv_set_space_func(parser_.get(), no_spaces);
}

CsvStream::~CsvStream() {
    if (parser_) csv_free(parser_.get());
}

void CsvStream::hand_over(const OnRecord& on_record) {
    if (!complete_) return;
    views_.clear();
    size_t from = 0;
    for (size_t end : ends_) {
        views_.emplace_back(bytes_.data() + from, end - from);
        from = end;
    }
    on_record({record_line_, views_, record_begin_, record_end_});
    bytes_.clear();
    ends_.clear();
    complete_ = false;
}

// The fields of a line that holds no quote, as views into it: at `commas` where the caller has
// found them, else found here. False for a line with a quote.
bool CsvStream::split(std::string_view text, const std::vector<size_t>* commas) {
    size_t size = text.size();
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) --size;
    if (!commas) {
        commas_.clear();
        for (size_t i = 0; i < size; ++i) {
            if (text[i] == ',') commas_.push_back(i);
            if (text[i] == '"') return false;
        }
        commas = &commas_;
    }
    views_.clear();
    size_t from = 0;
    for (size_t comma : *commas) {
        views_.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    views_.push_back(text.substr(from, size - from));
    return true;
}

size_t plain_run(std::string_view text, size_t most, size_t& lines) {
    const size_t n = std::min(text.size(), most);
    const char* const p = text.data();
    size_t end = 0, count = 0, i = 0;
    // A CR is a line's end only before its LF.
    auto lone_cr = [&](size_t at) { return at + 1 >= text.size() || p[at + 1] != '\n'; };
#if defined(__SSE2__)
    // Sixteen bytes at a time: where they hold LFs, CRs and quotes, as bits; the LFs counted in
    // a vector of byte counts, summed before any could pass 255.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
    const __m128i zero = _mm_setzero_si128();
    __m128i counts = zero;
    size_t chunks = 0;
    auto sum = [&] {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        counts = zero;
        chunks = 0;
    };
    // The bits of a mask of sixteen, counted.
    auto ones = [](uint32_t bits) {
        bits = bits - ((bits >> 1) & 0x5555u);
        bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
        bits = (bits + (bits >> 4)) & 0x0F0Fu;
        return static_cast<size_t>((bits + (bits >> 8)) & 0x1Fu);
    };
    for (; i + 16 <= n && i + 16 < text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
        const auto lfs = static_cast<uint32_t>(_mm_movemask_epi8(is_lf));
        const auto crs = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        const auto quotes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
        const uint32_t lf_after = (lfs >> 1) | (p[i + 16] == '\n' ? 0x8000u : 0u);
        if (const uint32_t stop = quotes | (crs & ~lf_after)) {
            sum();
            if (const uint32_t ends = lfs & ((stop & (0u - stop)) - 1)) {
                count += ones(ends);
                end = i + 32 - static_cast<size_t>(__builtin_clz(ends));
            }
            lines = count;
            return end;
        }
        if (lfs) end = i + 32 - static_cast<size_t>(__builtin_clz(lfs));
        counts = _mm_sub_epi8(counts, is_lf);
        if (++chunks == 255) sum();
    }
    sum();
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '\n') {
            ++count;
            end = i + 1;
        } else if (c == '"' || (c == '\r' && lone_cr(i))) {
            break;
        }
    }
    lines = count;
    return end;
}

void split_plain(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    // A loop: a card's fields are a few bytes each, shorter than a search takes to start.
    const char* from = line.data();
    const char* const end = from + line.size();
    for (const char* p = from; p != end; ++p)
        if (*p == ',') {
            fields.emplace_back(from, static_cast<size_t>(p - from));
            from = p + 1;
        }
    fields.emplace_back(from, static_cast<size_t>(end - from));
}

// Fed a line at a time, so that each record knows the line it starts on.
bool CsvStream::line(std::string_view text, const OnRecord& on_record,
                     const std::vector<size_t>* commas) {
    ++line_;
    line_size_ = text.size();
    if (start_line_ == 0 && ends_.empty() && !blank_line(text)) {
        start_line_ = line_;
        start_offset_ = offset_;
        // A whole record on a line, without quotes: libcsv would split it at the commas and
        // end it at the line's end, as this does, without a call for every byte and field.
        if (on_plain_ && (commas || text.find('"') == std::string_view::npos)) {
            size_t size = text.size();
            while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) --size;
            start_line_ = 0;
            on_plain_(line_, text.substr(0, size), offset_, offset_ + line_size_);
            offset_ += text.size();
            return true;
        }
        if (split_plain_lines_ && split(text, commas)) {
            start_line_ = 0;
            on_record({line_, views_, offset_, offset_ + line_size_});
            offset_ += text.size();
            return true;
        }
    }
    if (csv_parse(parser_.get(), text.data(), text.size(), field_read, record_read, this) !=
        text.size()) {
        fault_ = CsvFault{line_, csv_error(parser_.get()) == CSV_EPARSE
                                     ? "a quote out of place: a quoted field must be quoted "
                                       "whole, and a quote inside it doubled"
                                     : csv_strerror(csv_error(parser_.get()))};
        return false;
    }
    offset_ += text.size();
    hand_over(on_record);
    return true;
}

bool CsvStream::take(std::string_view data, const OnRecord& on_record) {
    if (!carry_.empty()) {
        // The line begun in an earlier piece ends in this one, or goes on past it.
        size_t used;
        if (carry_.back() == '\r') {
            if (data.empty()) return true;
            used = data[0] == '\n' ? 1 : 0;  // a CR last, and the LF of its CRLF first
        } else {
            used = line_length(data);
            if (used == std::string_view::npos) {
                carry_.append(data);
                return true;
            }
        }
        std::string whole = std::move(carry_);
        carry_.clear();
        whole.append(data.substr(0, used));
        if (!line(whole, on_record)) return false;
        data.remove_prefix(used);
    }
    while (!data.empty()) {
        // Between records, whole lines without a quote, as many as there are in a row.
        if (on_run_ && start_line_ == 0 && ends_.empty()) {
            size_t lines = 0;
            const size_t run = plain_run(data, most_run_, lines);
            if (run > 0) {
                on_run_(line_ + 1, data.substr(0, run), lines, offset_);
                line_ += static_cast<int>(lines);
                offset_ += run;
                data.remove_prefix(run);
                continue;
            }
        }
        if (on_plain_) {
            // A plain line found by the C library's searches, which look at many bytes at once:
            // its LF, and no quote or CR before it but the CR of a CR LF.
            const auto* lf = static_cast<const char*>(std::memchr(data.data(), '\n', data.size()));
            if (lf) {
                const size_t stop = static_cast<size_t>(lf - data.data());
                const auto* cr = static_cast<const char*>(std::memchr(data.data(), '\r', stop));
                if ((!cr || cr + 1 == lf) && !std::memchr(data.data(), '"', stop)) {
                    commas_.clear();  // none sought: a plain line is split by its reader
                    if (!line(data.substr(0, stop + 1), on_record, &commas_)) return false;
                    data.remove_prefix(stop + 1);
                    continue;
                }
            }
        }
        // One pass over the line: where it ends, and its commas while it has no quote.
        size_t end = std::string_view::npos;
        bool quote = false;
        commas_.clear();
        for (size_t i = 0; i < data.size(); ++i) {
            const char c = data[i];
            if (c == ',') {
                commas_.push_back(i);
            } else if (c == '"') {
                quote = true;
            } else if (c == '\n') {
                end = i + 1;
                break;
            } else if (c == '\r') {
                // A CR last may have the LF of its CR LF in the next piece.
                if (i + 1 < data.size()) end = i + (data[i + 1] == '\n' ? 2 : 1);
                break;
            }
        }
        if (end == std::string_view::npos) {
            carry_.assign(data);
            return true;
        }
        if (!line(data.substr(0, end), on_record, quote ? nullptr : &commas_)) return false;
        data.remove_prefix(end);
    }
    return true;
}

bool CsvStream::feed(std::string_view bytes, const OnRecord& on_record) {
    if (fault_) return false;
    if (!bom_checked_ && carry_.empty() && bytes.size() >= kBom.size()) {
        // The first piece holds where a byte order mark would be: looked at in place.
        bom_checked_ = true;
        if (bytes.starts_with(kBom)) {
            bytes.remove_prefix(kBom.size());
            offset_ = kBom.size();
        }
        return take(bytes, on_record);
    }
    if (!bom_checked_) {
        // A leading byte order mark is dropped; it may come in more than one piece.
        carry_.append(bytes);
        if (carry_.size() < kBom.size()) return true;
        bom_checked_ = true;
        std::string first = std::move(carry_);
        carry_.clear();
        std::string_view data = first;
        if (data.starts_with(kBom)) {
            data.remove_prefix(kBom.size());
            offset_ = kBom.size();
        }
        return take(data, on_record);
    }
    return take(bytes, on_record);
}

bool CsvStream::finish(const OnRecord& on_record) {
    if (fault_) return false;
    if (!bom_checked_) {
        // Shorter than a byte order mark: what there is, is text.
        bom_checked_ = true;
        std::string first = std::move(carry_);
        carry_.clear();
        if (!take(first, on_record)) return false;
    }
    if (!carry_.empty()) {
        const std::string last = std::move(carry_);
        carry_.clear();
        if (!line(last, on_record)) return false;
    }
    line_size_ = 0;  // a last record without its line end ends with the text
    if (csv_fini(parser_.get(), field_read, record_read, this) != 0) {
        fault_ = CsvFault{start_line_ ? start_line_ : line_, "a quoted field is never closed"};
        return false;
    }
    hand_over(on_record);
    return true;
}

std::variant<std::vector<CsvRecord>, CsvFault> read_csv(std::string_view text) {
    std::vector<CsvRecord> records;
    const CsvStream::OnRecord keep = [&](const CsvRecordView& r) {
        records.push_back({r.line, {r.fields.begin(), r.fields.end()}, r.begin, r.end});
    };
    CsvStream stream;
    if (!stream.feed(text, keep) || !stream.finish(keep)) return *stream.fault();
    return records;
}

std::string_view line_end_of(std::string_view record) {
    if (record.ends_with("\r\n")) return "\r\n";
    if (record.ends_with('\n')) return "\n";
    if (record.ends_with('\r')) return "\r";
    return "";
}

std::string csv_field(std::string_view text) {
    std::string out(text.size() * 2 + 2, '\0');
    out.resize(csv_write(out.data(), out.size(), text.data(), text.size()));
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    return out;
}

bool opens_as_formula(std::string_view text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return false;
    // A sign, digits and at most one point among them: a number, and no formula.
    size_t digits = 0, points = 0;
    for (size_t i = text.front() == '+' || text.front() == '-' ? 1 : 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && points++ == 0)
            continue;
        else
            return true;
    }
    return digits == 0;
}

}  // namespace card
