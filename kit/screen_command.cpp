/*
 * Sends a command as a run of video BIOS calls, in the order of its bytes.
 */
#include "kit/screen_command.h"

namespace kit {

void SCREENCMD(pc::Machine& pc, const Text& command) {
    // The bytes are taken as unsigned, since a negative one would change the 9 in AH.
    for (unsigned char c : command) pc.int10(static_cast<uint16_t>(2304 + c));
}

}  // namespace kit
