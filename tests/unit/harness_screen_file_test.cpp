// The harness entry screens leave room for what the program paints over them.
#include <gtest/gtest.h>

#include "driver/screen_file.h"
#include "harness/edition.h"
#include "harness/horse_screen.h"

namespace {

struct Layout {
    const char* name;
    uint8_t normal;  // the colours clear_help_area writes in
};

class HarnessScreenFile : public ::testing::TestWithParam<Layout> {
  protected:
    void SetUp() override {
        const auto* file = driver::ScreenShelf{harness::screen_files()}.find(GetParam().name);
        // A fatal failure in SetUp skips the test body, so the tests never read an image that was
        // not loaded.
        ASSERT_NE(file, nullptr);
        auto parsed = driver::parse_screen_file(file->source);
        ASSERT_TRUE(std::holds_alternative<driver::ScreenImage>(parsed));
        image = std::get<driver::ScreenImage>(parsed);
    }
    // Cells run row by row, 80 to a row, two bytes each with the character before its attribute.
    // Rows and columns count from 1, so ch(2, 50) is byte (80 + 49) * 2 = 258.
    uint8_t ch(int r, int c) const { return image.cells[((r - 1) * 80 + c - 1) * 2]; }
    uint8_t attr(int r, int c) const { return image.cells[((r - 1) * 80 + c - 1) * 2 + 1]; }
    driver::ScreenImage image;
};

TEST_P(HarnessScreenFile, EveryFieldHasBlankCellsAndALabelBesideIt) {
    int n = 0;
    for (const auto& f : harness::kHorseFields) {
        ++n;
        for (int c = f.col; c < f.col + f.len; ++c)
            EXPECT_EQ(ch(f.row, c), ' ') << "field " << n << " column " << c;
        // One blank separates a label from its field, so the label's last character must stand two
        // columns before the field.
        EXPECT_EQ(ch(f.row, f.col - 1), ' ') << "field " << n;
        EXPECT_NE(ch(f.row, f.col - 2), ' ') << "field " << n << " has no label";
        // A field ending in column 80 has no cell after it; asking for column 81 would read column
        // 1 of the next row.
        if (f.col + f.len <= 80) {
            EXPECT_EQ(ch(f.row, f.col + f.len), ' ') << "field " << n;
        }
    }
}

TEST_P(HarnessScreenFile, HelpAreaAndMessageLineAreFree) {
    for (int r = 18; r <= 21; ++r)
        for (int c = 2; c <= 60; ++c) {
            EXPECT_EQ(ch(r, c), ' ') << r << "," << c;
            // The colour must match too, or clearing the help area would visibly change these
            // cells.
            EXPECT_EQ(attr(r, c), GetParam().normal) << r << "," << c;
        }
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(ch(25, c), ' ') << c;
}

INSTANTIATE_TEST_SUITE_P(MonoAndColour, HarnessScreenFile,
                         ::testing::Values(Layout{"NHARN1", 0x0F}, Layout{"NHARN4", 0x1F}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
