#pragma once
// The tote's exacta probable pays, as the user copies them from the tote board into a short
// CSV file: a row per exacta, `race,exacta,pays` ("3,2-5,$18.40": race 3, post 2 first and post
// 5 second, $18.40 for a $2 ticket). The exotics mark an exacta whose pay is more than its
// chance is worth, as the win's overlays are marked.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace card {

class ExactaPays {
  public:
    // What a $2 ticket on the exacta pays, stake included; none where the file has none.
    std::optional<double> pays(std::string_view race, int first, int second) const;
    // The race's exactas with a pay: (first, second) and the pay.
    std::vector<std::pair<std::pair<int, int>, double>> of_race(std::string_view race) const;
    bool empty() const { return pays_.empty(); }
    void add(std::string race, int first, int second, double pays) {
        pays_[std::move(race)][{first, second}] = pays;
    }

  private:
    std::map<std::string, std::map<std::pair<int, int>, double>, std::less<>> pays_;
};

// The file's text read (SOURCE naming it in messages): the pays, or every fault as
// "SOURCE:LINE: ...". A header names the columns race, exacta and pays, in any order.
std::variant<ExactaPays, std::vector<std::string>> read_exacta_pays(std::string_view text,
                                                                    std::string_view source);

}  // namespace card
