// Checks of the recoding of whole-number labels (src/engine/recode_labels.h) by
// counting: labels are usable when all are whole and finite and their range
// spans at most max_span values; then every label's id is its rank among the
// sorted distinct labels, values that do not occur rank 0, the count of
// distinct values is returned, and each rank gives back its label exactly.
// Integer labels of every width are checked where their arithmetic is
// delicate: int8 (whose differences overflow int8), int64 and uint64 near
// their limits (beyond the precision of doubles). Labels changed between
// the scan and the later passes, as another thread writing into the
// caller's array would change them, must raise recode_input_changed.
// Compiled by run_fuzz.sh only when the package sources implement the
// recoding.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>
#include "fuzz_hooks.h"
#include "fuzz_outcome.h"
#include "recode_labels.h"

namespace {

// high - low + 1 <= max_span, computed exactly for integers.
template <class T>
bool fits(T low, T high, std::size_t max_span) {
    if (std::is_floating_point<T>::value) {
        return static_cast<double>(high) - static_cast<double>(low) + 1.0 <=
               static_cast<double>(max_span);
    }
    const std::uint64_t width =
        static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    return max_span > 0 && width <= static_cast<std::uint64_t>(max_span - 1);
}

template <class T>
bool ranking_refuses(const std::vector<T>& x, const whole_number_range& range) {
    std::vector<int> rank;
    try {
        rank_whole_numbers(x.data(), x.size(), range, rank);
    } catch (const recode_input_changed&) {
        return true;
    }
    return false;
}

template <class T>
bool writing_refuses(const std::vector<T>& x, const whole_number_range& range,
                     const std::vector<int>& rank) {
    std::vector<int> id(x.size());
    try {
        write_whole_number_ids(x.data(), x.size(), range, rank, id.data());
    } catch (const recode_input_changed&) {
        return true;
    }
    return false;
}

// A label outside [low, high] when T has room for one.
template <class T>
bool value_outside(T low, T high, T& out) {
    if (high < std::numeric_limits<T>::max()) {
        out = static_cast<T>(high + 1);
        return true;
    }
    if (low > std::numeric_limits<T>::lowest()) {
        out = static_cast<T>(low - 1);
        return true;
    }
    return false;
}

bool value_outside(double, double high, double& out) {
    out = high + 1.0;
    if (out == high) out = std::nextafter(high, INFINITY);  // beyond 2^53
    return true;
}

// Does the label lie at offset v from the smallest one? Not always for
// doubles beyond 2^53, whose neighbours are more than 1 apart.
template <class T>
bool at_offset(T label, const whole_number_range& range, std::size_t v) {
    return static_cast<std::uint64_t>(label) - range.low_bits == v;
}

bool at_offset(double label, const whole_number_range& range, std::size_t v) {
    return label - range.low == static_cast<double>(v);
}

template <class T>
void check_labels(const std::vector<T>& x, std::size_t max_span, bool whole) {
    const whole_number_range range = scan_whole_numbers(x.data(), x.size(), max_span);
    if (x.empty()) {
        FUZZ_REQUIRE(!range.usable, "no labels taken as usable");
        return;
    }
    const T low = *std::min_element(x.begin(), x.end());
    const T high = *std::max_element(x.begin(), x.end());
    FUZZ_REQUIRE(range.usable == (whole && fits(low, high, max_span)),
                 "usable labels misjudged");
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
    for (std::size_t v = 0; v < range.span; ++v) {
        if (rank[v] == 0) continue;
        FUZZ_REQUIRE(whole_number_label<T>(range, v) == values[rank[v] - 1],
                     "label of a rank differs from the sorted label");
    }
    std::vector<int> id(x.size());
    write_whole_number_ids(x.data(), x.size(), range, rank, id.data());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const int expected = static_cast<int>(
            std::lower_bound(values.begin(), values.end(), x[i]) - values.begin()) + 1;
        FUZZ_REQUIRE(id[i] == expected, "label id differs from its sorted position");
    }
    std::vector<int> id0(x.size());
    write_whole_number_ids(x.data(), x.size(), range, rank, id0.data(), no_interrupt, 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        FUZZ_REQUIRE(id0[i] == id[i] - 1, "0-based ids differ from the 1-based ones");
    }

    // Labels changed after the scan: a value beyond the range, in the last
    // row (ranking and writing both refuse it), and a value inside the range
    // that was absent when ranking (writing refuses it).
    std::vector<T> changed(x);
    T outside;
    if (value_outside(low, high, outside)) {
        changed.back() = outside;
        FUZZ_REQUIRE(ranking_refuses(changed, range),
                     "ranking read a label outside the scanned range");
        FUZZ_REQUIRE(writing_refuses(changed, range, rank),
                     "writing read a label outside the scanned range");
    }
    if (distinct < range.span) {
        const std::size_t absent =
            static_cast<std::size_t>(std::find(rank.begin(), rank.end(), 0) - rank.begin());
        changed = x;
        changed.front() = whole_number_label<T>(range, absent);
        FUZZ_REQUIRE(!at_offset(changed.front(), range, absent) ||
                         writing_refuses(changed, range, rank),
                     "writing took a label that was absent when ranking");
    }
}

// Labels of type T from the group ids: v maps to base + step * v, in T's
// arithmetic modulo its width, so that small ids wrap around T's limits.
template <class T>
std::vector<T> labels_from(const std::vector<int>& group, std::uint64_t base,
                           std::uint64_t step) {
    std::vector<T> x;
    for (const int g : group) {
        x.push_back(static_cast<T>(base + step * static_cast<std::uint64_t>(
                                                     static_cast<std::int64_t>(g))));
    }
    return x;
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

    // Integers of other widths around their limits; the first order key
    // picks where the ids land.
    const int where = c.order_key.empty() ? 0 : c.order_key.front() & 3;
    const std::uint64_t top = std::uint64_t(1) << 63;
    check_labels(labels_from<std::int8_t>(c.group, where == 0 ? 0 : 120, 1), 300, true);
    check_labels(labels_from<std::int8_t>(c.group, 0, 1), max_span, true);
    check_labels(labels_from<std::int16_t>(c.group, 32700, 1), max_span, true);
    check_labels(labels_from<std::uint8_t>(c.group, 250, 1), max_span, true);
    const std::uint64_t near_top[4] = {top, top - 8, ~std::uint64_t(0) - 40, 0};
    check_labels(labels_from<std::uint64_t>(c.group, near_top[where], 1), max_span, true);
    check_labels(labels_from<std::uint64_t>(c.group, near_top[where], 3), 3 * max_span, true);
    check_labels(labels_from<std::int64_t>(c.group, top - 20, 1), max_span, true);
    check_labels(labels_from<std::uint32_t>(c.group, 0xFFFFFFF0u, 1), max_span, true);
}
