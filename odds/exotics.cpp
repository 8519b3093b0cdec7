#include "odds/exotics.h"

#include <algorithm>
#include <numeric>

#include "odds/portable_math.h"

namespace odds {
namespace {

// A field this small has its sums over the starters left added up afresh for each place,
// exactly; a larger one takes them from the whole field's total, which loses a little to
// cancellation where one starter has nearly all of it.
constexpr size_t kExactField = 24;

// The starters' places by their weights, largest first, equal weights in the order given.
std::vector<uint32_t> largest_first(std::span<const double> weights) {
    std::vector<uint32_t> order(weights.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return weights[a] > weights[b]; });
    return order;
}

// One place's weights (the win chances raised to its discount) and the sums over the starters
// left once one or two have finished ahead.
class Place {
  public:
    Place(std::span<const double> chances, double discount)
        : w_(chances.size()), exact_(chances.size() <= kExactField) {
        for (size_t i = 0; i < chances.size(); ++i)
            total_ += w_[i] = discounted(chances[i], discount);
        order_ = largest_first(w_);
    }
    double weight(size_t i) const { return w_[i]; }
    const std::vector<uint32_t>& order() const { return order_; }
    size_t size() const { return w_.size(); }
    // The chance of `k` for this place once `a` (and `b`) are placed ahead; where those left
    // weigh nothing at all, each of them alike.
    double share(size_t k, size_t a, size_t b = SIZE_MAX) const {
        const size_t left = w_.size() - (b == SIZE_MAX ? 1 : 2);
        const double others = rest(a, b);
        return others > 0 ? w_[k] / others : 1.0 / static_cast<double>(left);
    }
    // The first of the order that is neither `a` nor `b`.
    uint32_t first_but(size_t a, size_t b = SIZE_MAX) const {
        for (uint32_t k : order_)
            if (k != a && k != b) return k;
        return 0;
    }

    // The weight of the starters but `a` and `b`.
    double rest(size_t a, size_t b) const {
        if (!exact_) return std::max(0.0, total_ - w_[a] - (b == SIZE_MAX ? 0 : w_[b]));
        double sum = 0;
        for (size_t k = 0; k < w_.size(); ++k)
            if (k != a && k != b) sum += w_[k];
        return sum;
    }

  private:
    std::vector<double> w_;
    std::vector<uint32_t> order_;
    double total_ = 0;
    bool exact_;
};

// The `most` likeliest of the combinations offered, in the order offered where they tie, and
// the chance a combination must beat to get in.
class Likeliest {
  public:
    explicit Likeliest(size_t most) : most_(most) {}
    // Whether a combination as likely as `bound` could get in.
    bool worth(double bound) const {
        return held_.size() < most_ || bound > held_.front().exotic.probability;
    }
    void offer(std::initializer_list<uint32_t> starters, double probability) {
        if (!worth(probability)) return;
        Held h{{}, order_++};
        h.exotic.size = static_cast<uint8_t>(starters.size());
        std::copy(starters.begin(), starters.end(), h.exotic.starters.begin());
        h.exotic.probability = probability;
        if (held_.size() == most_) {
            std::pop_heap(held_.begin(), held_.end(), better);
            held_.pop_back();
        }
        held_.push_back(h);
        std::push_heap(held_.begin(), held_.end(), better);
    }
    std::vector<Exotic> best_first() {
        std::sort(held_.begin(), held_.end(), better);
        std::vector<Exotic> out;
        out.reserve(held_.size());
        for (const Held& h : held_) out.push_back(h.exotic);
        return out;
    }

  private:
    struct Held {
        Exotic exotic;
        uint64_t order;
    };
    // The heap's front is the one held that is worst: the least likely, the last offered of
    // equals.
    static bool better(const Held& a, const Held& b) {
        return a.exotic.probability > b.exotic.probability ||
               (a.exotic.probability == b.exotic.probability && a.order < b.order);
    }
    size_t most_;
    uint64_t order_ = 0;
    std::vector<Held> held_;
};

}  // namespace

double discounted(double chance, double discount) {
    if (discount == 1) return chance;
    if (!(chance > 0)) return discount == 0 ? 1 : 0;
    return portable_exp(discount * portable_log(chance));
}

double exacta_probability(std::span<const double> chances, size_t first, size_t second,
                          const Discounts& d) {
    if (first == second || first >= chances.size() || second >= chances.size()) return 0;
    const Place place(chances, d.second);
    return chances[first] * place.share(second, first);
}

double trifecta_probability(std::span<const double> chances, size_t first, size_t second,
                            size_t third, const Discounts& d) {
    if (third == first || third == second || third >= chances.size()) return 0;
    const Place place(chances, d.third);
    return exacta_probability(chances, first, second, d) * place.share(third, first, second);
}

// The outer loops skip a first starter whose best cannot get in, and the inner ones stop at
// the first that cannot, as every one after it is less likely still: so a large field with a
// few asked for is looked through in a few passes, not one for every combination.
std::vector<Exotic> likeliest_exactas(std::span<const double> chances, const Discounts& d,
                                      size_t most) {
    if (chances.size() < 2 || most == 0) return {};
    const Place second(chances, d.second);
    Likeliest best(most);
    for (uint32_t i : largest_first(chances)) {
        if (!best.worth(chances[i] * second.share(second.first_but(i), i))) continue;
        for (uint32_t j : second.order()) {
            if (j == i) continue;
            const double p = chances[i] * second.share(j, i);
            if (!best.worth(p)) break;
            best.offer({i, j}, p);
        }
    }
    return best.best_first();
}

std::vector<Exotic> likeliest_quinellas(std::span<const double> chances, const Discounts& d,
                                        size_t most) {
    if (chances.size() < 2 || most == 0) return {};
    const Place second(chances, d.second);
    const std::vector<uint32_t> order = largest_first(chances);
    // Along the order, either way round of a pair grows less likely as its second starter
    // does; a small field is looked through whole, so that not even a rounding can hide one.
    const bool whole = chances.size() <= kExactField;
    Likeliest best(most);
    for (size_t a = 0; a < order.size(); ++a)
        for (size_t b = a + 1; b < order.size(); ++b) {
            const uint32_t i = order[a], j = order[b];
            const double p = chances[i] * second.share(j, i) + chances[j] * second.share(i, j);
            if (!best.worth(p)) {
                if (whole) continue;
                break;
            }
            best.offer({i, j}, p);
        }
    return best.best_first();
}

std::vector<Exotic> likeliest_trifectas(std::span<const double> chances, const Discounts& d,
                                        size_t most) {
    if (chances.size() < 3 || most == 0) return {};
    const Place second(chances, d.second), third(chances, d.third);
    Likeliest best(most);
    for (uint32_t i : largest_first(chances)) {
        // No third's share can be more than the heaviest left's over all but it and the next
        // heaviest: a bound for every second.
        const uint32_t a = third.first_but(i), b = third.first_but(i, a);
        const double rest = third.rest(i, b);
        const double most_third = rest > 0 ? std::min(1.0, third.weight(a) / rest) : 1;
        if (!best.worth(chances[i] * second.share(second.first_but(i), i) * most_third)) continue;
        for (uint32_t j : second.order()) {
            if (j == i) continue;
            const double exacta = chances[i] * second.share(j, i);
            if (!best.worth(exacta * most_third)) break;
            for (uint32_t k : third.order()) {
                if (k == i || k == j) continue;
                const double p = exacta * third.share(k, i, j);
                if (!best.worth(p)) break;
                best.offer({i, j, k}, p);
            }
        }
    }
    return best.best_first();
}

std::vector<Exotic> likeliest_doubles(std::span<const double> first_race,
                                      std::span<const double> second_race, size_t most) {
    if (first_race.empty() || second_race.empty() || most == 0) return {};
    const std::vector<uint32_t> next = largest_first(second_race);
    Likeliest best(most);
    for (uint32_t i : largest_first(first_race)) {
        if (!best.worth(first_race[i] * second_race[next.front()])) continue;
        for (uint32_t j : next) {
            const double p = first_race[i] * second_race[j];
            if (!best.worth(p)) break;
            best.offer({i, j}, p);
        }
    }
    return best.best_first();
}

}  // namespace odds
