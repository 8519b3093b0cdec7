/*
 * Checks the screen files built into the programs, the parser that turns them into images, and the
 * driver that draws them. Shelves built from the programs' tables give a screen's source by name,
 * and parsing that source yields either an image or a fault text. The driver sits on a headless
 * machine and listens to characters written through the video BIOS. The tests send it commands,
 * then read its count of drawn screens and the display.
 */
#include "driver/screen_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/edition.h"
#include "hound/edition.h"
#include "kit/screen_command.h"
#include "pc/headless.h"
#include "shell/all_programs.h"

namespace {

// Both programs' own screens, for the driver's tests: names from either are drawn.
const driver::ScreenShelf kBothPrograms{harness::screen_files(), hound::screen_files()};

TEST(ScreenFiles, EveryFileIsA80By25LayoutInCodePage437) {
    int n = 0;
    std::vector<driver::ScreenTable> tables = {shell::screen_files()};
    for (const shell::Deliverable* program : shell::all_programs())
        tables.push_back(program->edition.screens());
    for (driver::ScreenTable table : tables)
        for (const driver::EmbeddedScreen& s : table) {
            auto parsed = driver::parse_screen_file(s.source);
            // The fault text is fetched only when the expectation fails. On a good parse the
            // variant holds an image, and asking it for the string would throw.
            EXPECT_TRUE(std::holds_alternative<driver::ScreenImage>(parsed))
                << s.name << ": " << std::get<std::string>(parsed);
            ++n;
        }
    // Sets a floor under the count, since the loops above would also pass if the tables were
    // empty.
    EXPECT_GE(n, 4);
    for (const char* name : {"NHARN3", "NHARN6", "HOUNMEN1", "HOUNMEN2"})
        EXPECT_NE(kBothPrograms.find(name), nullptr) << name;
}

// Each program draws its own screens and the shell's, and only those: every screen file its
// edition names is on its shelf, in its own folder or the shell's.
TEST(ScreenFiles, EveryProgramFindsTheScreensItNamesAndNoOneElses) {
    for (const shell::Deliverable* program : shell::all_programs()) {
        const shell::Edition& edition = program->edition;
        SCOPED_TRACE(std::string(edition.program_name));
        const driver::ScreenShelf shelf = shell::screens_of(edition);
        int named = 0;
        for (std::string_view file : edition.screen_files) {
            // Entries of an edition's list may be empty; they name no file and do not count
            // towards the four.
            if (file.empty()) continue;
            // An assertion, not an expectation, because the next line cuts four characters off the
            // end: "NHARN3.SCR" is looked up as "NHARN3".
            ASSERT_TRUE(file.ends_with(".SCR")) << file;
            EXPECT_NE(shelf.find(file.substr(0, file.size() - 4)), nullptr) << file;
            ++named;
        }
        EXPECT_GE(named, 4);
        // Another program's screen is not drawn, unless this one has one of that name.
        const driver::ScreenShelf own{edition.screens()};
        for (const shell::Deliverable* other : shell::all_programs()) {
            if (other == program) continue;
            for (const driver::EmbeddedScreen& s : other->edition.screens()) {
                if (own.find(s.name)) continue;
                EXPECT_EQ(shelf.find(s.name), nullptr)
                    << s.name << " of " << other->edition.program_name;
            }
        }
    }
}

TEST(ScreenFiles, MenuBackgroundsLeaveRoomForTheMenuLines) {
    for (const char* name : {"NHARN3", "NHARN6", "HOUNMEN1", "HOUNMEN2"}) {
        auto img = std::get<driver::ScreenImage>(
            driver::parse_screen_file(kBothPrograms.find(name)->source));
        // Rows and columns count from 1, and a cell is two bytes, character then attribute. Row 9,
        // column 23 is cell 8 * 80 + 22 = 662, so its character is byte 1324.
        for (int r = 9; r <= 12; ++r)
            for (int c = 23; c <= 56; ++c)
                EXPECT_EQ(img.cells[((r - 1) * 80 + c - 1) * 2], ' ')
                    << name << " " << r << "," << c;
    }
}

TEST(ScreenFileFormat, FaultsAreNamed) {
    struct {
        const char* source;
        const char* fault;
    } cases[] = {
        {"text\n", "no colour keys"},
        {"attr . 07\n", "no 'text'"},
        {"attr . 0G\ntext\n", "hexadecimal"},
        {"attr . 07\ntext\nshort\n", "fewer than 25"},
    };
    for (auto c : cases) {
        auto parsed = driver::parse_screen_file(c.source);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.source;
        // Only a fragment of the fault is compared, so the wording round it may change.
        EXPECT_NE(std::get<std::string>(parsed).find(c.fault), std::string::npos)
            << std::get<std::string>(parsed);
    }
}

TEST(ScreenFileFormat, ShortLinesArePaddedAndKeysColourCells) {
    // The three escaped bytes are the UTF-8 form of the double-line corner, which code page 437
    // has at 201. The literal is split after them because A and B are hexadecimal digits and would
    // be read as part of the last escape.
    std::string src =
        "attr . 07\nattr # 4E\ntext\n\xE2\x95\x94"
        "AB\n";
    // One written line and 24 empty ones make the 25 rows; the colour part below is filled up in
    // the same way.
    for (int i = 1; i < 25; ++i) src += "\n";
    src += "colour\n.#\n";
    for (int i = 1; i < 25; ++i) src += "\n";
    auto img = std::get<driver::ScreenImage>(driver::parse_screen_file(src));
    EXPECT_EQ(img.cells[0], 201);
    EXPECT_EQ(img.cells[1], 0x07);
    EXPECT_EQ(img.cells[2], 'A');
    EXPECT_EQ(img.cells[3], 0x4E);
    // Bytes 6 and 7 are the fourth cell, past the end of both the three-character text line and
    // the two-key colour line, so they show what padding gives.
    EXPECT_EQ(img.cells[6], ' ');
    EXPECT_EQ(img.cells[7], 0x07);
}

// Members are built in this order and destroyed in reverse, so the driver goes while its machine
// still exists. Each test gets a fresh fixture, and so a drawn count that starts at zero.
struct Driver : ::testing::Test {
    pc::Headless headless;
    pc::Machine pc{headless};
    driver::ScreenDriver screen_driver{pc, kBothPrograms};
};

TEST_F(Driver, ShowCommandDrawsTheNamedScreenInAnyCase) {
    for (const char* cmd : {"~x:s=nharn3/", "~X:S=NHARN3/", "~x:s=NhArN3/"}) {
        // Clearing first means the corner found below was drawn by this command and not left by
        // the one before.
        pc.cls();
        int before = screen_driver.screens_drawn();
        kit::SCREENCMD(pc, cmd);
        EXPECT_EQ(screen_driver.screens_drawn(), before + 1) << cmd;
        EXPECT_EQ(pc.display().ch(1, 1), 201) << cmd;
    }
}

TEST_F(Driver, AnythingElseIsIgnoredAndNothingIsDrawn) {
    pc.locate(5, 5);
    for (const char* cmd :
         {"~x:l=nharn1/", "~x:s=nosuch/", "~x:s=/", "~x:q=nharn3/", "~y:s=nharn3/", "~x:s=nharn3",
          "~x:s=../etc/", "~x:s=toolongname/", "~~x:s=missing/"}) {
        // One driver receives the whole list, so the command lacking its closing slash is followed
        // directly by another, and the pair must not draw anything either.
        kit::SCREENCMD(pc, cmd);
        EXPECT_EQ(screen_driver.screens_drawn(), 0) << cmd;
    }
    // A command after a broken one is still understood.
    kit::SCREENCMD(pc, "~x:~x:s=hounmen2/");
    EXPECT_EQ(screen_driver.screens_drawn(), 1);
}

TEST_F(Driver, CharactersOutsideACommandReachTheBios) {
    pc.locate(3, 3);
    pc.color(14, 1);
    // Function 9 goes in the high byte and the character in the low one. Colour 14 on background 1
    // gives the attribute 1 * 16 + 14 = 0x1E.
    pc.int10(0x0900 + 'Q');
    EXPECT_EQ(pc.display().ch(3, 3), 'Q');
    EXPECT_EQ(pc.display().attr(3, 3), 0x1E);
    EXPECT_EQ(pc.cursor_col(), 3);  // function 9 leaves the cursor where it is
}

TEST(DriverLifetime, ADriverThatGoesUnhooksAndTheBiosWritesAgain) {
    pc::Headless headless;
    pc::Machine pc(headless);
    {
        driver::ScreenDriver resident(pc, kBothPrograms);
        pc.locate(1, 1);
        pc.int10(0x0900 + '~');  // the start of a command: taken by the driver
        EXPECT_EQ(pc.display().ch(1, 1), ' ');
    }
    // The cursor is still at 1,1, since function 9 did not move it, so this character lands in the
    // cell that stayed blank before.
    pc.int10(0x0900 + '~');  // nothing resident any more: the BIOS writes it
    EXPECT_EQ(pc.display().ch(1, 1), '~');
    // A second driver hooks in afresh and understands whole commands.
    driver::ScreenDriver again(pc, kBothPrograms);
    kit::SCREENCMD(pc, "~x:s=nharn3/");
    EXPECT_EQ(again.screens_drawn(), 1);
}

}  // namespace
