#include "pc/printer/sheet_text.h"

#include "pc/cp437.h"

namespace pc {

std::string sheet_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        // Line ends and form feeds drive the printer. Any other control code can only have
        // come from outside text: it is printed as its glyph, so that nothing in a name can
        // become a printer's or a terminal's command.
        if (c == '\r' || c == '\n' || c == '\f')
            out += static_cast<char>(c);
        else
            append_utf8(out, cp437_to_unicode(c));
    }
    return out;
}

}  // namespace pc
