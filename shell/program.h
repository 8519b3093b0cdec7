#pragma once
// One run of a handicapper: start-up, the colour question, the title and the main menu, with
// the parts every action of the menu is handed.
#include <memory>

#include "forms/form_engine.h"
#include "kit/display_scheme.h"
#include "kit/screen.h"
#include "kit/window_stack.h"
#include "pc/machine.h"
#include "shell/context.h"
#include "shell/deliverable.h"
#include "shell/edition.h"
#include "shell/order_form.h"
#include "shell/printing.h"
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

    // What the menu's actions are handed, for a look at the run in tests and benchmarks.
    Context& context() { return context_; }
    Handicapper& handicapper() { return *handicapper_; }
    const OrderForm& order_form() const { return order_form_; }

  private:
    void colour_question();
    [[noreturn]] void main_menu();

    pc::Machine& pc_;
    const Edition& edition_;
    StartChoice start_;
    kit::WindowStack windows_;
    kit::DisplayScheme display_scheme_;
    kit::Screen screen_;
    forms::FormEngine forms_;
    Printing printing_;
    OrderForm order_form_;
    Context context_;
    std::unique_ptr<Handicapper> handicapper_;
};

}  // namespace shell
