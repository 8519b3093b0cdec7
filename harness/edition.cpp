#include "harness/edition.h"

namespace harness {

const shell::Edition kEdition = {
    .program_name = "harncap",
    .description = "The Quillmore Handicapper for harness horses.",
    .startup_command = "~x:l=nharn1/",
    .menu_commands = {"~x:s=nharn3/", "~x:s=nharn6/"},
    .menu_lines = {"1. Handicap a Horse              ", "2. About the ENHANCED Handicapper",
                   "3. Registration Form             ", "4. Quit the Program              "},
};

}  // namespace harness
