#pragma once
// Steps through the real programs on a terminal that several tests take: harncap's form
// with something typed in, houndcap's order form printed with its defaults.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace testing_support {

// harncap in its entry screen, with something typed into the form.
inline void start_in_the_form(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    t.send(" star");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 51, 4) == "STAR"; })) << t.screen_text();
}

// houndcap from the start up to the key that prints the order sheet.
inline void up_to_the_printout(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("n3");
    ASSERT_TRUE(t.wait_text("R E G I S T R A T I O N")) << t.screen_text();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("Print the registration form now? (Y/N)"));
    t.send("y");
    ASSERT_TRUE(t.wait_text("Prepare printer and strike any key to continue"));
}

// The key that prints it, then the menu's bottom line once the sheet has gone, and the end
// of the program.
inline std::string bar_after_printing(PtyTerminal& t) {
    t.send(" ");
    // The menu stands behind the prompt already: wait for the bar to change from it.
    EXPECT_TRUE(t.wait_until([&] {
        const std::string bar = trimmed(t.row(25));
        return t.screen_text().find("4. Quit the Program") != std::string::npos && !bar.empty() &&
               bar.rfind("Prepare printer", 0) != 0 && bar.rfind("Sending the order sheet", 0) != 0;
    })) << t.screen_text();
    const std::string bar = trimmed(t.row(25));
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
    return bar;
}

}  // namespace testing_support
