#pragma once
// One run of a handicapper: the program-wide state every part reads, start-up and the menu.
#include "forms/form_engine.h"
#include "kit/display_scheme.h"
#include "kit/message_bar.h"
#include "kit/text.h"
#include "kit/window_stack.h"
#include "pc/machine.h"
#include "shell/deliverable.h"
#include "shell/edition.h"
#include "shell/order_form.h"
#include "shell/start_choice.h"

namespace shell {

class Program {
  public:
    // The deliverable's handicapper is made last, with every other part of the run in place.
    // `start` is what the command line settled about the start.
    Program(pc::Machine& pc, const Deliverable& deliverable, StartChoice start = {});
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up, then the menu until the user quits; the end arrives as pc::ProgramExit.
    [[noreturn]] void run();

    // Shared routines of the whole program.
    char wait_yes_no();       // 'Y' or 'N'; other keys are dropped silently
    void clear_help_area();   // rows 18-21, columns 2-60, in the normal colours
    void normal_colours();    // normal_fg on normal_bg with the border colour
    void reversed_colours();  // normal_bg on normal_fg
    // A line for the message bar of the next main menu, shown once (what became of a
    // printout); reversed for news the user must not miss.
    void note_for_menu(const kit::Text& text, bool reversed);

    Handicapper& handicapper() { return *handicapper_; }
    // The race being kept, in a run with --card.
    card::CardSession* card() const { return start_.card; }
    const std::string& home() const { return start_.home; }

    pc::Machine& pc;
    const Edition& edition;
    kit::WindowStack windows;
    kit::Printer printer;
    kit::DisplayScheme display_scheme;
    forms::FormEngine forms;
    OrderForm order_form;

    // Globals made at start-up.
    const kit::Text blank_line = kit::Text(78, ' ');
    const char quote = '"';
    const kit::Text rule_line = kit::Text(75, '=');

  private:
    void colour_question();
    [[noreturn]] void main_menu();

    StartChoice start_;
    kit::Text menu_note_;
    bool menu_note_reversed_ = false;
    std::unique_ptr<Handicapper> handicapper_;
};

}  // namespace shell
