#include "harness/edition.h"
#include "harness/horse_loop.h"
#include "shell/launcher.h"

int main(int argc, char** argv) {
    harness::HorseHandicapper handicapper;
    return shell::run_deliverable(argc, argv, harness::kEdition, handicapper);
}
