// A card file dropped on the page is rated as --rate rates it, with the same messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "card/card_output.h"
#include "card/race_card.h"
#include "card/rate_file.h"
#include "harness/deliverable.h"
#include "hound/deliverable.h"
#include "shell/page_entry.h"

namespace {

// The page's entry returns a buffer its caller must free, so it is copied first. The copy ends at
// the first NUL. What comes back is the status in decimal, a line end, then the card or the
// messages.
std::string rated(const shell::Deliverable& d, const std::string& text, int format) {
    char* out = shell::page_rate(d, text, "card.csv", format);
    std::string s(out);
    std::free(out);
    return s;
}

// There is no race column, which the PageCard tests put in front, and there are no tier columns,
// so a post of 9 has no tier to go with it.
const std::string kHeader =
    "horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
    "driver_last,driver_this,class_move\n";

TEST(PageRate, EachFormatIsWhatRateWrites) {
    const std::string text =
        kHeader + "A,3,4,1:00:0,2:03:1,3,2,N,Y,D\nB,2,2,1:01:0,2:01:0,1,0,Y,Y,S\n";
    const auto& rules = *harness::deliverable().card_rules;
    // std::get throws if the reader gave messages instead of races, so a bad sample fails here and
    // not in the comparison.
    const auto races = std::get<std::vector<card::Race>>(card::read_card(text, "card.csv", rules));
    // The page passes a format as a number: 0 text, 1 CSV, 2 JSON.
    for (auto [format, code] :
         {std::pair{card::Format::text, 0}, {card::Format::csv, 1}, {card::Format::json, 2}})
        EXPECT_EQ(rated(harness::deliverable(), text, code),
                  "0\n" + card::format_card(format, races, rules, rules.default_scale));
}

TEST(PageRate, ABadFileGetsRatesMessagesAndItsStatus) {
    const std::string text =
        kHeader + "A,3,4,0:49:4,2:03:1,3,2,N,Y,D\nB,9,4,1:02:0,2:03:1,3,7,N,Y,S\n";
    EXPECT_EQ(rated(harness::deliverable(), text, 2),
              "65\n"
              "card.csv:2: half_time \"0:49:4\": Half-mile time must be between 0:50:0 and 1:20:0\n"
              "card.csv:3: parked_out \"7\": The maximum value allowed in this field is  4\n"
              "card.csv:3: tier_last \"\": a post of 9 and above needs its tier: 1, or 2 for the "
              "second tier\n");
    // The bytes as they are: a NUL and bytes that are not UTF-8 reach the reader.
    const std::string odd = kHeader + std::string("A\0,3", 4) + ",4,1:00:0,2:03:1,3,2,N,Y,D\n";
    // The length of 4 given above keeps the NUL in the name, where a plain literal would end at
    // it. Only the status is compared.
    EXPECT_EQ(rated(harness::deliverable(), odd, 0).substr(0, 3), "65\n");
    EXPECT_EQ(rated(hound::deliverable(), kHeader, 0).substr(0, 3), "65\n");
    // 3 is none of the formats: the answer is status 2 with nothing after it, not the 65 of a card
    // that is refused.
    EXPECT_EQ(rated(harness::deliverable(), kHeader, 3), "2\n");
}

// The card the page keeps for its views: rated once, written in parts as the page lays them
// out and whole for a download, each as --rate writes it.
TEST(PageCard, KeepsTheCardRatedForItsViewsAndDownloads) {
    // Race 3's rows stand on either side of race 4's, to show that entrants are gathered by race,
    // in the order the races first appear: 3 with two, then 4 with one. The last name holds a
    // comma and doubled quotes.
    const std::string text = "race," + kHeader +
                             "3,A,3,4,1:00:0,2:03:1,3,2,N,Y,D\n"
                             "4,B,2,2,1:01:0,2:01:0,1,0,Y,Y,S\n"
                             "3,\"C, \"\"THE\"\" LAD\",1,5,1:02:0,2:02:0,0,1,N,N,U\n";
    const auto& rules = *harness::deliverable().card_rules;
    const auto races = std::get<std::vector<card::Race>>(card::read_card(text, "card.csv", rules));
    const shell::PageCard card(harness::deliverable(), text, "card.csv");
    ASSERT_EQ(card.status(), 0);
    EXPECT_EQ(card.summary(),
              "{\"status\":0,\"factors\":[\"final_time_term\",\"half_mile_term\","
              "\"post_position_term\",\"lengths_gained\",\"class_term\",\"driver_term\","
              "\"parked_out_term\"],\"races\":[{\"race\":\"3\",\"entrants\":2},"
              "{\"race\":\"4\",\"entrants\":1}]}");
    for (auto format : {card::Format::text, card::Format::csv, card::Format::json}) {
        // The arguments after the format are the first race, counted from 0, and how many. The two
        // races here are the whole card.
        EXPECT_EQ(card.write(format, 0, 2),
                  card::format_card(format, races, rules, rules.default_scale));
        // Past the end: what there is.
        EXPECT_EQ(card.write(format, 0, 99), card.write(format, 0, 2));
        // Race 4 alone, with what format_card() puts round a card of one race.
        EXPECT_EQ(card.write(format, 1, 1), card::format_card(format, std::span(races).subspan(1),
                                                              rules, rules.default_scale));
        // A start past the end gives a card of no races. The expected side uses subspan(2), the
        // furthest start that a span of two allows.
        EXPECT_EQ(card.write(format, 5, 1), card::format_card(format, std::span(races).subspan(2),
                                                              rules, rules.default_scale));
    }
}

TEST(PageCard, AHeaderAloneIsARaceNotYetBegunOnlyWhereTheCallerSaysSo) {
    const std::string header = "race," + kHeader;
    // The last argument lets a header without rows stand as an empty card. Left out, as for the
    // dropped file below, the same text is refused.
    const shell::PageCard kept(harness::deliverable(), header, "harncap-card.csv", true);
    EXPECT_EQ(kept.status(), 0);
    EXPECT_TRUE(kept.summary().ends_with(",\"races\":[]}")) << kept.summary();
    const shell::PageCard dropped(harness::deliverable(), header, "card.csv");
    EXPECT_EQ(dropped.status(), card::kExitDataError);
    // A refused card's summary has its messages in place of the factors and races.
    EXPECT_EQ(dropped.summary(),
              "{\"status\":65,\"messages\":[\"card.csv:1: no entrants: a row per entrant "
              "follows the header\"]}");
    // The messages are JSON strings, whatever a name holds.
    const shell::PageCard odd(harness::deliverable(), kHeader + "\"A\"\"\\\",x\n", "c\"d.csv");
    EXPECT_EQ(odd.status(), card::kExitDataError);
    // The quote in the file's name must come out escaped, and the quote that opens the search text
    // shows that the message begins with that name.
    EXPECT_NE(odd.summary().find("\"c\\\"d.csv:2: "), std::string::npos) << odd.summary();
}

}  // namespace
