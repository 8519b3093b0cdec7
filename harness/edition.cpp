/*
 * Fills in the shell's Edition as plain data; screen_files is handed over as a function and not
 * called here.
 */
#include "harness/edition.h"

namespace harness {

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file. The designators must keep the order of the fields in
// shell::Edition. The menu lines are padded to one width of 33 characters.
const shell::Edition kEdition = {
    .program_name = "harncap",
    .description = "The Quillmore Handicapper for harness horses.",
    .startup_command = "~x:l=nharn1/",
    .menu_commands = {"~x:s=nharn3/", "~x:s=nharn6/"},
    .menu_lines = {"1. Handicap a Horse              ", "2. About the ENHANCED Handicapper",
                   "3. Registration Form             ", "4. Quit the Program              "},
    .screen_files = {"NHARN1.SCR", "NHARN2.SCR", "NHARN3.SCR", "NHARN4.SCR", "NHARN5.SCR",
                     "NHARN6.SCR", "ENHANC1.SCR", "ENHANC2.SCR"},
    .screens = screen_files,
    .form_style = {.clear_in_normal_colours = false},
    .title_subtitle = "For Harness Horses",
    .about_commands = {"~x:s=ENHANC1/", "~x:s=ENHANC2/"},
    .about_prompt = "Strike any key to return to Main Menu. ",
    .about_clears_screen = false,
    .order_screens = {2, 5},
    .order_products_marked = {"N", "Y", "N"},
    .order_clears_bar_each_edit = true,
    .farewell_line = "Thank you for using the Quillmore Harness Handicapper",
};

}  // namespace harness
