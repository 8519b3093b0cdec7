/*
 * Hands the command line, the harness deliverable and the program list to the shell, whose result
 * becomes the exit code.
 */
#include "harness/deliverable.h"
#include "shell/all_programs.h"
#include "shell/launcher.h"

int main(int argc, char** argv) {
    return shell::run_deliverable(argc, argv, harness::deliverable(), shell::all_programs());
}
