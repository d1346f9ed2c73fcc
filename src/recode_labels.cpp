// Recoding of whole-number labels by counting (see recode_labels.h).
#include "recode_labels.h"

#include <cmath>

namespace {

bool whole(int) { return true; }
bool whole(double v) { return v == std::floor(v) && !std::isinf(v); }

template <class T>
whole_number_range scan(const T* x, std::size_t n, std::size_t max_span) {
    whole_number_range range = {false, 0.0, 0};
    if (n == 0) return range;
    T low = x[0];
    T high = x[0];
    for (std::size_t i = 0; i < n; ++i) {
        // NaN is not whole: it fails the equality.
        if (!whole(x[i])) return range;
        if (x[i] < low) low = x[i];
        if (x[i] > high) high = x[i];
    }
    const double span = static_cast<double>(high) - static_cast<double>(low) + 1.0;
    if (!(span <= static_cast<double>(max_span))) return range;
    range.usable = true;
    range.low = static_cast<double>(low);
    range.span = static_cast<std::size_t>(span);
    return range;
}

template <class T>
std::size_t rank_values(const T* x, std::size_t n,
                        const whole_number_range& range,
                        std::vector<int>& rank) {
    rank.assign(range.span, 0);
    for (std::size_t i = 0; i < n; ++i) {
        rank[static_cast<std::size_t>(static_cast<double>(x[i]) - range.low)] = 1;
    }
    int distinct = 0;
    for (std::size_t v = 0; v < range.span; ++v) {
        if (rank[v] != 0) rank[v] = ++distinct;
    }
    return static_cast<std::size_t>(distinct);
}

}  // namespace

whole_number_range scan_whole_numbers(const int* x, std::size_t n,
                                      std::size_t max_span) {
    return scan(x, n, max_span);
}

whole_number_range scan_whole_numbers(const double* x, std::size_t n,
                                      std::size_t max_span) {
    return scan(x, n, max_span);
}

std::size_t rank_whole_numbers(const int* x, std::size_t n,
                               const whole_number_range& range,
                               std::vector<int>& rank) {
    return rank_values(x, n, range, rank);
}

std::size_t rank_whole_numbers(const double* x, std::size_t n,
                               const whole_number_range& range,
                               std::vector<int>& rank) {
    return rank_values(x, n, range, rank);
}
