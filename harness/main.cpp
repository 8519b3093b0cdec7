#include "harness/edition.h"
#include "shell/launcher.h"

namespace {

// Handicapping a horse is not built yet: the menu action comes straight back.
class NoHandicapper : public shell::Handicapper {
  public:
    void handicap_loop(shell::Program&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    NoHandicapper handicapper;
    return shell::run_deliverable(argc, argv, harness::kEdition, handicapper);
}
