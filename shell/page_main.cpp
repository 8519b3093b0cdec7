// The page's one program: every program of the tree in one module, so that a visit to either
// keeps both for use offline, and the card's worker runs the same code. The page names the
// program as the command's name (argv[0]), as a link to a multi-call binary would.
#include <emscripten.h>

#include <cstdio>
#include <string_view>

#include "shell/all_programs.h"
#include "shell/launcher.h"
#include "shell/page_entry.h"

namespace {

const shell::Deliverable* program_named(std::string_view name) {
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    for (const shell::Deliverable* d : shell::all_programs())
        if (d->edition.program_name == name) return d;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const shell::Deliverable* d = program_named(argc > 0 ? argv[0] : "");
    if (!d) {
        std::fprintf(stderr, "no program is called '%s'\n", argc > 0 ? argv[0] : "");
        return 2;
    }
    return shell::run_deliverable(argc, argv, *d, shell::all_card_rules());
}

// A card file's bytes rated once by `program`: the card, for the calls below; null for no such
// program. `empty_ok`: a header alone is a card of no race yet.
extern "C" EMSCRIPTEN_KEEPALIVE shell::PageCard* handicap_card_open(const char* program,
                                                                    const char* bytes, int size,
                                                                    const char* source,
                                                                    int empty_ok) {
    const shell::Deliverable* d = program_named(program);
    if (!d) return nullptr;
    return new shell::PageCard(*d, std::string_view(bytes, size), source, empty_ok != 0);
}

// The card's status, factors and races, or its messages (PageCard::summary); malloc'd.
extern "C" EMSCRIPTEN_KEEPALIVE char* handicap_card_summary(const shell::PageCard* card) {
    return shell::page_text(card->summary());
}

// What --rate writes in `format` (0 text, 1 CSV, 2 JSON) for `count` races from `first`;
// malloc'd.
extern "C" EMSCRIPTEN_KEEPALIVE char* handicap_card_write(const shell::PageCard* card, int format,
                                                          int first, int count) {
    if (format < 0 || format > 2 || first < 0 || count < 0) return shell::page_text("");
    return shell::page_text(card->write(static_cast<card::Format>(format),
                                        static_cast<size_t>(first), static_cast<size_t>(count)));
}

extern "C" EMSCRIPTEN_KEEPALIVE void handicap_card_close(shell::PageCard* card) {
    delete card;
}
