#pragma once
// A rating and the points of every factor it adds up: what each program's one rating
// function returns, so that the entry screen, the card file and the card screen show the
// same sum.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string_view>

namespace card {

// The points of a rating's factors, held in place: a card rates every row, and allocating a
// list for each was a good part of that.
class Points {
  public:
    static constexpr size_t kMost = 12;  // more than any program's factors
    Points() = default;
    Points(std::initializer_list<int16_t> points) { assign(points.begin(), points.end()); }
    template <typename It>
    void assign(It first, It last) {
        size_ = 0;
        for (; first != last; ++first) push_back(static_cast<int16_t>(*first));
    }
    void reserve(size_t) {}
    // No program has more factors than kMost; one more would be left out.
    void push_back(int16_t p) {
        if (size_ < kMost) points_[size_++] = p;
    }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int16_t* data() { return points_; }
    const int16_t* data() const { return points_; }
    int16_t* begin() { return points_; }
    int16_t* end() { return points_ + size_; }
    const int16_t* begin() const { return points_; }
    const int16_t* end() const { return points_ + size_; }
    int16_t& operator[](size_t i) { return points_[i]; }
    int16_t operator[](size_t i) const { return points_[i]; }
    int16_t& at(size_t i) {
        if (i >= size_) throw std::out_of_range("no such factor");  // as a list's at()
        return points_[i];
    }
    operator std::span<const int16_t>() const { return {points_, size_}; }
    friend bool operator==(const Points& a, const Points& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    int16_t points_[kMost] = {};
    uint8_t size_ = 0;
};

struct Breakdown {
    Points points;  // in the order of the program's factor table

    int16_t rating() const {
        return static_cast<int16_t>(std::accumulate(points.begin(), points.end(), 0));
    }
};

// One factor of a program's rating: its name in CSV and JSON, and its short heading in text.
struct Factor {
    std::string_view name;
    std::string_view heading;  // at most 4 characters
    std::string_view meaning;  // for the legend under the text
    // The name weights files of earlier versions gave it, still read; empty: none.
    std::string_view former = {};
};

}  // namespace card
