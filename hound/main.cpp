/*
 * Hands the command line to the launcher and returns its result as the exit status.
 */
#include "hound/deliverable.h"
#include "shell/all_programs.h"
#include "shell/launcher.h"

int main(int argc, char** argv) {
    return shell::run_deliverable(argc, argv, hound::deliverable(), shell::all_programs());
}
