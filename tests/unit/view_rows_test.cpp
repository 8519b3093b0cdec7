// The PC's 25 rows on a terminal of 24: which row is left out, how the renderer shows the
// rest, and, over whole sessions of both programs, that nothing a user needs is ever left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/vt/capabilities.h"
#include "pc/vt/renderer.h"
#include "support/every_frame.h"

namespace {

using testing_support::KeptSession;
using testing_support::whole_sessions;

uint64_t fnv1a(std::string_view bytes, uint64_t h = 14695981039346656037ull) {
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Whole sessions of both programs rendered at 80 x 25 and larger, against the digests of what
// the renderer wrote before a 24-row terminal could show them: those sizes must not change by
// one byte. Re-record only for a change meant for every size.
TEST(ViewRows, At25RowsAndMoreEverySessionIsWrittenByteForByteAsBefore) {
    // A console without the alternate screen, whose last cell scrolls.
    pc::Capabilities console = pc::xterm_like(pc::ColourDepth::Eight);
    console.enter_screen = console.leave_screen = "";
    console.last_cell_scrolls = true;
    struct Size {
        const char* what;
        pc::Capabilities caps;
        int rows, cols;
        uint64_t digest;
    };
    const Size sizes[] = {
        {"16 colours", pc::xterm_like(pc::ColourDepth::Sixteen), 25, 80, 0x5e90e95eb0599344ull},
        {"24-bit colour", pc::xterm_like(pc::ColourDepth::Direct), 30, 100, 0xceda2b54992be85bull},
        {"no colour", pc::xterm_like(pc::ColourDepth::None), 25, 80, 0x529f7f749ea18c6eull},
        {"a console", console, 26, 81, 0x260e383ca7640a58ull},
    };
    for (const Size& size : sizes) {
        uint64_t h = fnv1a("");
        for (const auto& script : whole_sessions()) {
            KeptSession s(script);
            ASSERT_EQ(s.exit_code, 0) << script.name;
            pc::Renderer r(size.caps, "harncap");
            r.resize(size.rows, size.cols);
            h = fnv1a(r.begin(), h);
            for (const auto& f : s.keeper.frames) h = fnv1a(r.frame(f.display), h);
            h = fnv1a(r.end(&s.keeper.frames.back().display), h);
        }
        EXPECT_EQ(h, size.digest) << size.what << " " << size.cols << " x " << size.rows;
    }
}

}  // namespace
