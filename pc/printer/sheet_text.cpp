#include "pc/printer/sheet_text.h"

#include "pc/cp437.h"

namespace pc {

std::string sheet_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (c < 0x20 || c == 0x7F)
            out += static_cast<char>(c);  // control codes drive the printer, not glyphs
        else
            append_utf8(out, cp437_to_unicode(c));
    }
    return out;
}

}  // namespace pc
