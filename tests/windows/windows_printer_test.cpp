// Printing on Windows: the bytes of a RAW job, and the file in the user's profile.
#include "pc/printer/windows_printer.h"

#include <gtest/gtest.h>

#include "pc/printer/printer_setup.h"

namespace {

TEST(WindowsPrinter, ARawJobIsThePcsBytesWithNoControlCodeFromOutside) {
    // Code page 437 and form feeds as they are; every line ended by CR LF; any other control
    // code, which only outside text can bring, as '?'.
    EXPECT_EQ(pc::raw_printer_bytes("\xC9\xCD\xBB\r\nA\nB\r\n\f"), "\xC9\xCD\xBB\r\nA\r\nB\r\n\f");
    EXPECT_EQ(pc::raw_printer_bytes("name \x1b[2J\x07!"), "name ?[2J?!");
    EXPECT_EQ(pc::raw_printer_bytes("end\r"), "end\r\n");
}

TEST(WindowsPrinter, TheSheetFileIsInTheUsersProfile) {
    EXPECT_EQ(pc::fallback_sheet_file("harncap", "C:\\Users\\Ann"),
              "C:\\Users\\Ann\\harncap-order-sheets.txt");
    EXPECT_EQ(pc::fallback_sheet_file("houndcap", "C:\\Users\\Ann\\"),
              "C:\\Users\\Ann\\houndcap-order-sheets.txt");
    EXPECT_EQ(pc::fallback_sheet_file("harncap", ""), "");
}

}  // namespace
