#include "hound/edition.h"

namespace hound {

const shell::Edition kEdition = {
    .program_name = "houndcap",
    .description = "The Quillmore Handicapper for greyhounds.",
    .startup_command = "~x:l=nhound1/",
    .menu_commands = {"~x:s=hounmen1/", "~x:s=hounmen2/"},
    .menu_lines = {"1. Handicap a Dog                 ", "2. About the ENHANCED Handicappers",
                   "3. Registration Form              ", "4. Quit the Program               "},
};

}  // namespace hound
