#include "shell/page_entry.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "card/card_output.h"
#include "card/rate_file.h"

namespace shell {
namespace {

char* copied(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

char* page_rate(const Deliverable& deliverable, std::string_view text, const char* source,
                int format) {
    if (!deliverable.card_rules || format < 0 || format > 2) return copied("2\n");
    const card::CardRules& rules = *deliverable.card_rules;
    auto read = card::read_card(text, source, rules);
    if (auto* faults = std::get_if<std::vector<std::string>>(&read)) {
        std::string out = std::to_string(card::kExitDataError) + "\n";
        for (const std::string& fault : *faults) out += fault + "\n";
        return copied(out);
    }
    return copied("0\n" + card::format_card(static_cast<card::Format>(format),
                                            std::get<std::vector<card::Race>>(read), rules,
                                            rules.default_scale));
}

}  // namespace shell
