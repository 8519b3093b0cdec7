/*
 * Makes the printed card by taking the finished text from card_text, splitting it into lines and
 * converting each with shown, below a heading of its own.
 */
#include "board/board_printout.h"

#include "board/board_lines.h"
#include "card/card_output.h"

namespace board {

std::vector<kit::Text> card_printout(const card::Race& race, const card::CardRules& rules,
                                     double scale, const odds::Weights* weights) {
    return card_printout(race, rules, card::Pricing{scale, weights});
}

std::vector<kit::Text> card_printout(const card::Race& race, const card::CardRules& rules,
                                     const card::Pricing& pricing) {
    kit::Text heading(rules.program);
    heading += " -- race card";
    if (pricing.weights) heading += ", rated with your weights";
    std::vector<kit::Text> lines = {"", heading, ""};
    // card_text is handed an array of races, so the single race is copied into one.
    const card::Race one[] = {race};
    const std::string text = card::card_text(one, rules, pricing);
    for (size_t at = 0; at < text.size();) {
        // Blank lines inside the text are kept, but a newline at its very end adds no empty line.
        const size_t end = text.find('\n', at);
        lines.push_back(shown(text.substr(at, end - at)));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace board
