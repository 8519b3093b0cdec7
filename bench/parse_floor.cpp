// parse_floor FILE: the least a card's reading can cost, for the benchmark to measure --rate
// against: the file read in pieces as --rate reads it, every line split at its commas and every
// number in it parsed (each field's digits as one whole number), nothing checked, kept or
// written. Prints the lines, fields and the numbers' sum, so that no step can be left out.
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

struct Sums {
    unsigned long long lines = 0, fields = 0, sum = 0;
};

void parse_line(const char* p, const char* end, Sums& s) {
    ++s.lines;
    unsigned long long value = 0;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == ',') {
            s.sum += value;
            ++s.fields;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
    }
    s.sum += value;
    ++s.fields;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: parse_floor FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 66;
    }
    static char buffer[1 << 17];
    std::string carry;  // a line begun in one piece and ended in the next
    Sums s;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        const char* p = buffer;
        const char* const end = buffer + n;
        while (p != end) {
            const auto* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf) {
                carry.append(p, end);
                break;
            }
            if (carry.empty()) {
                parse_line(p, lf, s);
            } else {
                carry.append(p, lf);
                parse_line(carry.data(), carry.data() + carry.size(), s);
                carry.clear();
            }
            p = lf + 1;
        }
    }
    if (!carry.empty()) parse_line(carry.data(), carry.data() + carry.size(), s);
    fclose(f);
    printf("%llu lines, %llu fields, %llu\n", s.lines, s.fields, s.sum);
    return 0;
}
