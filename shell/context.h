#pragma once
// What a menu action is handed of the run: the screen, the form engine, the program's texts,
// the printer, and the race being kept. The program keeps the run's flow; the actions get
// this, not the program.
#include "card/card_session.h"
#include "forms/form_engine.h"
#include "kit/screen.h"
#include "shell/edition.h"
#include "shell/printing.h"

namespace shell {

struct Context {
    kit::Screen& screen;
    forms::FormEngine& forms;
    const Edition& edition;
    Printing& printing;
    card::CardSession* card;  // --card: where the animals rated go; none without it
};

// The routines every part of a program shares.
char wait_yes_no(pc::Machine& pc);           // 'Y' or 'N'; other keys are dropped silently
void clear_help_area(const kit::Screen& s);  // rows 18-21, columns 2-60, in the normal colours

// The quote the help texts put around a letter to type.
inline constexpr char kQuote = '"';

}  // namespace shell
