#pragma once
// The page's entry points beside main(), over one program's parts; the page's build exports
// them (cmake/web_main.cpp.in).
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card/card_output.h"
#include "card/race_card.h"
#include "shell/deliverable.h"

namespace shell {

// A card file dropped on the page (its bytes as they are), rated once as --rate rates it and
// kept, so that the page can ask for a few races at a time as they come into view, and for the
// whole card in a format when it is downloaded.
class PageCard {
  public:
    // `empty_ok`: a header alone is a card of no race yet (the race kept in the browser before
    // its first animal), not a fault.
    PageCard(const Deliverable& deliverable, std::string_view text, std::string_view source,
             bool empty_ok = false);

    // 0, or --rate's exit status: 65 for bad data, 2 for a program without race cards.
    int status() const { return status_; }
    // JSON: {"status":0,"program":...,"factors":[...],"races":[{"race":"3","entrants":4},...]}
    // with each race's count of rows (starters and scratched), or {"status":65,"messages":
    // [...]} with --rate's messages, one a line.
    std::string summary() const;
    // What --rate writes in `format` for the races from `first` on, `count` of them (all of
    // those there are, where fewer): the whole card where first is 0 and count the card's.
    std::string write(card::Format format, size_t first, size_t count) const;
    size_t races() const { return races_.size(); }
    // --rate's messages for a bad card, one a line.
    const std::vector<std::string>& messages() const { return messages_; }

  private:
    const card::CardRules* rules_ = nullptr;
    int status_ = 0;
    std::vector<card::Race> races_;
    std::vector<std::string> messages_;
};

// A card file rated as --rate rates it: the exit status on the first line, then what --rate
// would write (format: 0 text, 1 CSV, 2 JSON) or its messages, one a line, which name the file
// `source`. malloc'd, for the page to free.
char* page_rate(const Deliverable& deliverable, std::string_view text, const char* source,
                int format);

// A text as the page takes it: malloc'd, for the page to free; null where memory ran out.
char* page_text(const std::string& text);

}  // namespace shell
