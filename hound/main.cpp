#include "hound/edition.h"
#include "hound/handicapper.h"
#include "shell/launcher.h"

int main(int argc, char** argv) {
    hound::DogHandicapper handicapper;
    return shell::run_deliverable(argc, argv, hound::kEdition, handicapper);
}
