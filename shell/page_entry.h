#pragma once
// The page's entry points beside main(), over one program's parts; each program's build
// exports them (cmake/web_entry.cpp.in).
#include <string_view>

#include "shell/deliverable.h"

namespace shell {

// A card file dropped on the page (its bytes as they are), rated as --rate rates it: the exit
// status on the first line, then what --rate would write (format: 0 text, 1 CSV, 2 JSON) or its
// messages, one a line, which name the file `source`. malloc'd, for the page to free.
char* page_rate(const Deliverable& deliverable, std::string_view text, const char* source,
                int format);

}  // namespace shell
