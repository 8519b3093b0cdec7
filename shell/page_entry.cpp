/*
 * Rates a race card given as text and hands the result back as text. PageCard reads the card once,
 * in its constructor, and then holds either races with status 0 or messages with another status;
 * summary and write only format what it holds. page_rate does the whole job in one call and
 * returns an allocated string whose first line is the status.
 */
#include "shell/page_entry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "card/card_writer.h"
#include "card/rate_file.h"

namespace shell {
namespace {

constexpr int kUsage = 2;

}  // namespace

PageCard::PageCard(const Deliverable& deliverable, std::string_view text, std::string_view source,
                   bool empty_ok)
    : rules_(deliverable.card_rules) {
    // Without rules the status is never 0. summary and write test the status before they use
    // rules_, and that order keeps them from following a null pointer.
    if (!rules_) {
        status_ = kUsage;
        messages_.push_back(std::string(deliverable.edition.program_name) + " rates no race cards");
        return;
    }
    auto read = card::read_card(text, source, *rules_,
                                empty_ok ? card::Entrants::may_be_none : card::Entrants::needed);
    if (auto* faults = std::get_if<std::vector<std::string>>(&read)) {
        status_ = card::kExitDataError;
        messages_ = std::move(*faults);
        return;
    }
    races_ = std::get<std::vector<card::Race>>(std::move(read));
}

std::string PageCard::summary() const {
    std::string out = "{\"status\":" + std::to_string(status_);
    if (status_ != 0) {
        out += ",\"messages\":[";
        for (size_t i = 0; i < messages_.size(); ++i) {
            if (i) out += ',';
            card::append_json_string(out, messages_[i]);
        }
        return out + "]}";
    }
    out += ",\"factors\":[";
    for (size_t i = 0; i < rules_->factors.size(); ++i) {
        if (i) out += ',';
        card::append_json_string(out, rules_->factors[i].name);
    }
    out += "],\"races\":[";
    for (size_t i = 0; i < races_.size(); ++i) {
        const card::Race& r = races_[i];
        if (i) out += ',';
        out += "{\"race\":";
        card::append_json_string(out, r.name);
        // Scratched starters count as entrants too: 8 placings and 2 scratched give 10.
        out += ",\"entrants\":" + std::to_string(r.placings.size() + r.scratched.size()) + "}";
    }
    return out + "]}";
}

std::string PageCard::write(card::Format format, size_t first, size_t count) const {
    if (status_ != 0) return {};
    // first is limited before count, so the subtraction cannot wrap below zero: with 3 races, a
    // first of 5 becomes 3 and count becomes 0.
    first = std::min(first, races_.size());
    count = std::min(count, races_.size() - first);
    return card::format_card(format, std::span(races_).subspan(first, count), *rules_,
                             rules_->default_scale);
}

char* page_rate(const Deliverable& deliverable, std::string_view text, const char* source,
                int format) {
    // The range has to be checked before format is cast to card::Format below. The 2 is kUsage
    // written as text.
    if (!deliverable.card_rules || format < 0 || format > 2) return page_text("2\n");
    const PageCard card(deliverable, text, source);
    if (card.status() != 0) {
        std::string out = std::to_string(card.status()) + "\n";
        for (const std::string& fault : card.messages()) out += fault + "\n";
        return page_text(out);
    }
    return page_text("0\n" + card.write(static_cast<card::Format>(format), 0, card.races()));
}

char* page_text(const std::string& text) {
    // The extra byte holds the terminating zero. The caller owns the buffer and must release it
    // with free; the result is null when memory runs out.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace shell
