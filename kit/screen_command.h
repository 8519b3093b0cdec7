#pragma once
// Command texts to the resident screen driver, sent through the video BIOS.
#include "kit/text.h"
#include "pc/machine.h"

namespace kit {

// One interrupt 10h call with AH = 9 and AL = the character, per character of the command.
void SCREENCMD(pc::Machine& pc, const Text& command);

}  // namespace kit
