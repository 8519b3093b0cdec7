/*
 * Holds the texts, screen names and switches that set houndcap apart when the shared shell runs
 * it.
 */
#include "hound/edition.h"

namespace hound {

// Screen files are numbered by their place in the list, from 1. The dog-entry screens are 3 and 4,
// and the two empty names keep the REGIS files at 7 and 8, where order_screens looks for them;
// dropping the blanks would shift those numbers.
const shell::Edition kEdition = {
    .program_name = "houndcap",
    .description = "The Quillmore Handicapper for greyhounds.",
    .startup_command = "~x:l=nhound1/",
    .menu_commands = {"~x:s=hounmen1/", "~x:s=hounmen2/"},
    .menu_lines = {"1. Handicap a Dog                 ", "2. About the ENHANCED Handicappers",
                   "3. Registration Form              ", "4. Quit the Program               "},
    .screen_files = {"HOUNMEN1.SCR", "HOUNMEN2.SCR", "NHOUND1.SCR", "NHOUND2.SCR", "", "",
                     "REGIS1.SCR", "REGIS2.SCR"},
    .screens = screen_files,
    .form_style = {.clear_in_normal_colours = true},
    .title_subtitle = "For Greyhounds",
    .about_commands = {"~x:s=enhanc1/", "~x:s=enhanc2/"},
    .about_prompt = "Hit any key to return to Main Menu.",
    .about_clears_screen = true,
    .order_screens = {7, 8},
    .order_products_marked = {"N", "N", "Y"},
    .order_clears_bar_each_edit = false,
    .farewell_line = "Thank you for using the Quillmore Greyhound Handicapper",
};

}  // namespace hound
