// Checks of the recoding of whole-number labels (src/recode_labels.h) by
// counting: labels are usable when all are whole and finite and their range
// spans at most max_span values; then every label's id is its rank among the
// sorted distinct labels, values that do not occur rank 0, and the count of
// distinct values is returned. Compiled by run_fuzz.sh only when the package
// sources implement the recoding.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>
#include "fuzz_hooks.h"
#include "fuzz_outcome.h"
#include "recode_labels.h"

namespace {

template <class T>
void check_labels(const std::vector<T>& x, std::size_t max_span, bool whole) {
    const whole_number_range range = scan_whole_numbers(x.data(), x.size(), max_span);
    if (x.empty()) {
        FUZZ_REQUIRE(!range.usable, "no labels taken as usable");
        return;
    }
    const T low = *std::min_element(x.begin(), x.end());
    const T high = *std::max_element(x.begin(), x.end());
    const bool fits = static_cast<double>(high) - static_cast<double>(low) + 1.0 <=
                      static_cast<double>(max_span);
    FUZZ_REQUIRE(range.usable == (whole && fits), "usable labels misjudged");
    if (!range.usable) return;
    FUZZ_REQUIRE(range.low == static_cast<double>(low), "smallest label differs");

    std::vector<int> rank;
    const std::size_t distinct = rank_whole_numbers(x.data(), x.size(), range, rank);
    std::vector<T> values(x);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    FUZZ_REQUIRE(distinct == values.size() && rank.size() == range.span,
                 "count of distinct labels differs");
    FUZZ_REQUIRE(static_cast<std::size_t>(std::count(rank.begin(), rank.end(), 0)) ==
                     range.span - distinct,
                 "ranks for values that do not occur");
    for (const T v : x) {
        const int expected = static_cast<int>(
            std::lower_bound(values.begin(), values.end(), v) - values.begin()) + 1;
        FUZZ_REQUIRE(rank[static_cast<std::size_t>(static_cast<double>(v) - range.low)] == expected,
                     "label rank differs from its sorted position");
    }
}

}  // namespace

void check_recode_labels(const fuzz_case& c) {
    const std::size_t max_span = 4 * c.group.size() + 64;
    check_labels(c.group, max_span, true);

    // Doubles from the same ids, some made fractional, infinite, NaN or huge
    // by the stratum byte.
    std::vector<double> x;
    bool whole = true;
    for (std::size_t i = 0; i < c.group.size(); ++i) {
        double v = c.group[i];
        switch (c.strata[i]) {
        case -3: v += 0.5; whole = false; break;
        case INT_MIN: v = NAN; whole = false; break;
        case INT_MAX: v = INFINITY; whole = false; break;
        case -1: v = std::ldexp(1.0, 60) + 512.0 * v; break;
        }
        x.push_back(v);
    }
    if (whole) check_labels(x, max_span, true);
    else {
        // Not usable, whatever the range.
        const whole_number_range range = scan_whole_numbers(x.data(), x.size(), max_span);
        FUZZ_REQUIRE(!range.usable, "labels that are not whole numbers taken as usable");
    }
}
