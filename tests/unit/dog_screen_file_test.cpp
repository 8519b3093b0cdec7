// The dog-entry screens leave every field, the help area and the message bar to the program.
#include <gtest/gtest.h>

#include "driver/screen_file.h"
#include "hound/dog_screen.h"
#include "hound/edition.h"

namespace {

struct Image {
    driver::ScreenImage img;
    uint8_t ch(int row, int col) const { return img.cells[((row - 1) * 80 + col - 1) * 2]; }
};

Image load(const char* name) {
    const auto* screen = driver::ScreenShelf{hound::screen_files()}.find(name);
    EXPECT_NE(screen, nullptr) << name;
    if (!screen) return {};
    return {std::get<driver::ScreenImage>(driver::parse_screen_file(screen->source))};
}

bool is_frame(uint8_t c) {
    return c >= 179 && c <= 218;  // the box-drawing block of code page 437
}

TEST(DogScreenFiles, EveryFieldIsBlankWithALabelBesideIt) {
    for (const char* name : {"NHOUND1", "NHOUND2"}) {
        const Image s = load(name);
        for (int n = 1; n <= hound::kFieldCount; ++n) {
            const auto& f = hound::kDogFields[n - 1];
            for (int c = f.col; c < f.col + f.len; ++c)
                EXPECT_EQ(s.ch(f.row, c), ' ') << name << " field " << n << " col " << c;
            // A blank either side keeps the field apart from its label and the frame.
            EXPECT_EQ(s.ch(f.row, f.col - 1), ' ') << name << " field " << n;
            EXPECT_EQ(s.ch(f.row, f.col + f.len), ' ') << name << " field " << n;
            // To the left, after a few blanks and maybe a dot leader, the label's last character.
            int c = f.col - 1;
            while (c > 1 && s.ch(f.row, c) == ' ') --c;
            EXPECT_GE(c, f.col - 4) << name << " field " << n << " stands apart from its label";
            if (s.ch(f.row, c) == '.') {
                while (c > 1 && s.ch(f.row, c) == '.') --c;
                if (s.ch(f.row, c) == ' ') --c;
            }
            EXPECT_NE(s.ch(f.row, c), ' ') << name << " field " << n << " has no label";
            EXPECT_FALSE(is_frame(s.ch(f.row, c))) << name << " field " << n << " has no label";
        }
    }
}

TEST(DogScreenFiles, HelpAreaAndMessageBarAreFree) {
    for (const char* name : {"NHOUND1", "NHOUND2"}) {
        const Image s = load(name);
        for (int r = 18; r <= 21; ++r)
            for (int c = 2; c <= 60; ++c)
                EXPECT_EQ(s.ch(r, c), ' ') << name << " " << r << "," << c;
        for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.ch(25, c), ' ') << name << " 25," << c;
    }
}

}  // namespace
