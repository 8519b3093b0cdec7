// Every form of both programs against its screen files: a field covers only blank cells, so
// the engine never paints over a label, and every field has a label on its row.
#include <gtest/gtest.h>

#include "driver/screen_file.h"
#include "harness/deliverable.h"
#include "harness/edition.h"
#include "harness/horse_screen.h"
#include "hound/deliverable.h"
#include "hound/dog_screen.h"
#include "hound/edition.h"
#include "pc/headless.h"
#include "shell/assembly.h"

namespace {

void check_forms(const shell::Deliverable& deliverable) {
    const shell::Edition& edition = deliverable.edition;
    pc::Headless headless;
    shell::Assembly assembly(headless, deliverable);
    const forms::FormEngine& forms = assembly.program.context().forms;
    int forms_checked = 0;
    for (int n = 1; n <= 8; ++n) {
        const forms::ScreenEntry& entry = forms.screens()[n - 1];
        if (entry.fields.empty()) continue;
        SCOPED_TRACE(std::string(edition.program_name) + " screen " + std::to_string(n) + " " +
                     entry.screen_file);
        const std::string name = entry.screen_file.substr(0, entry.screen_file.size() - 4);
        const auto* file = shell::screens_of(edition).find(name);
        ASSERT_NE(file, nullptr) << "no screen file";
        const auto image = std::get<driver::ScreenImage>(driver::parse_screen_file(file->source));
        auto ch = [&](int r, int c) { return image.cells[((r - 1) * 80 + c - 1) * 2]; };
        std::vector<std::vector<bool>> field_cell(26, std::vector<bool>(81, false));
        for (const auto& f : entry.fields)
            for (int c = f.col; c < f.col + f.len; ++c) field_cell[f.row][c] = true;
        for (size_t i = 0; i < entry.fields.size(); ++i) {
            const auto& f = entry.fields[i];
            for (int c = f.col; c < f.col + f.len; ++c)
                EXPECT_EQ(ch(f.row, c), ' ') << "field " << i + 1 << " covers column " << c;
            bool label = false;
            for (int c = 1; c <= 80; ++c)
                label = label || (!field_cell[f.row][c] && std::isalpha(ch(f.row, c)));
            EXPECT_TRUE(label) << "field " << i + 1 << " has no label on row " << f.row;
        }
        ++forms_checked;
    }
    EXPECT_EQ(forms_checked, 4);  // the entry screen and the order form, mono and colour
}

TEST(FormScreens, FieldsLandOnBlankCellsBesideALabel) {
    check_forms(harness::deliverable());
    check_forms(hound::deliverable());
}

// A program's screens are whole once it is made: its entry screen runs, hooks and help
// included, before menu action 1 has ever run.
TEST(FormScreens, TheEntryScreenRunsBeforeAnyMenuAction) {
    for (const auto& [deliverable, screen] :
         {std::pair{&harness::deliverable(), harness::kMonoScreen},
          std::pair{&hound::deliverable(), hound::kDogScreenMono}}) {
        SCOPED_TRACE(std::string(deliverable->edition.program_name));
        pc::Headless headless;
        shell::Assembly assembly(headless, *deliverable);
        headless.type("A\r\x1b");  // a name, Enter to the next field (its help), Esc
        assembly.program.context().forms.run_form(screen, true);
        EXPECT_EQ(assembly.program.context().forms.texts()[1].substr(0, 2), "A ");
        EXPECT_NE(pc::row_text(assembly.machine.display(), 19).find_first_not_of(' '),
                  std::string::npos)
            << "no help shown for field 2";
    }
}

TEST(FormScreens, OrderFormsLeaveTheMessageBarFree) {
    const driver::ScreenShelf screens{harness::screen_files(), hound::screen_files(),
                                      shell::screen_files()};
    for (const char* name : {"NHARN2", "NHARN5", "REGIS1", "REGIS2", "ENHANC1", "ENHANC2"}) {
        const auto* file = screens.find(name);
        ASSERT_NE(file, nullptr) << name;
        const auto image = std::get<driver::ScreenImage>(driver::parse_screen_file(file->source));
        for (int c = 1; c <= 80; ++c)
            EXPECT_EQ(image.cells[(24 * 80 + c - 1) * 2], ' ') << name << " 25," << c;
    }
}

}  // namespace
