// The closest fold subset by an exact subset sum (see closest_fold_subset.h).
#include "closest_fold_subset.h"
#include "engine_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// Whole numbers of rows stay exact in a double up to 2^53.
const double largest_exact_count = 9007199254740992.0;

// first[t]: the fold with which a total of t rows first became reachable
// (n_folds for t = 0), or `unreached`; the folds of a total are found by
// walking back from it. Walking the totals downwards reads first[t - size]
// before this fold can have set it, so each fold counts at most once.
template <class Position>
std::vector<std::size_t> closest_subset_of(const double* sizes, std::size_t n_folds,
                                           double target, std::size_t limit) {
    const Position unreached = std::numeric_limits<Position>::max();
    std::vector<Position> first(limit + 1, unreached);
    first[0] = static_cast<Position>(n_folds);
    for (std::size_t position = 0; position < n_folds; ++position) {
        if (sizes[position] == 0.0 || sizes[position] > static_cast<double>(limit)) continue;
        const std::size_t size = static_cast<std::size_t>(sizes[position]);
        const Position mark = static_cast<Position>(position);
        for (std::size_t t = limit; t >= size; --t) {
            if (first[t] == unreached && first[t - size] != unreached) first[t] = mark;
        }
    }
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t t = 1; t <= limit; ++t) {
        if (first[t] != unreached) {
            closest = std::min(closest, std::fabs(static_cast<double>(t) - target));
        }
    }
    const double bar = closest + closest_fold_subset_tie * std::max(target, 1.0);
    std::size_t total = 1;
    while (first[total] == unreached || std::fabs(static_cast<double>(total) - target) > bar) {
        ++total;
    }
    std::vector<std::size_t> chosen;
    while (total > 0) {
        const std::size_t position = first[total];
        chosen.push_back(position);
        total -= static_cast<std::size_t>(sizes[position]);
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

}  // namespace

std::vector<std::size_t> closest_fold_subset(const double* sizes, std::size_t n_folds,
                                             double target, bool allow_all) {
    if (!(target >= 0.0) || !std::isfinite(target)) {
        throw engine_input_error("target must be a finite number of rows, at least 0");
    }
    double total = 0.0;
    std::size_t smallest = n_folds;
    for (std::size_t i = 0; i < n_folds; ++i) {
        const double size = sizes[i];
        if (!(size >= 0.0) || size != std::floor(size) || size > largest_exact_count) {
            throw engine_input_error("sizes must be whole numbers of rows, at least 0");
        }
        total += size;
        if (size > 0.0 && (smallest == n_folds || size < sizes[smallest])) smallest = i;
    }
    if (smallest == n_folds) {
        throw engine_input_error("sizes must hold at least one fold with rows");
    }
    if (total > largest_exact_count) {
        throw engine_input_error("sizes must total at most 2^53 rows");
    }
    const double limit = std::min(allow_all ? total : total - 1.0, std::floor(2.0 * target));
    if (limit < 1.0 || limit < sizes[smallest]) return {smallest};
    const std::size_t tracked = static_cast<std::size_t>(limit);
    // One value beyond the positions marks a total not reached.
    if (n_folds < std::numeric_limits<std::uint8_t>::max()) {
        return closest_subset_of<std::uint8_t>(sizes, n_folds, target, tracked);
    }
    if (n_folds < std::numeric_limits<std::uint16_t>::max()) {
        return closest_subset_of<std::uint16_t>(sizes, n_folds, target, tracked);
    }
    if (n_folds < std::numeric_limits<std::uint32_t>::max()) {
        return closest_subset_of<std::uint32_t>(sizes, n_folds, target, tracked);
    }
    return closest_subset_of<std::uint64_t>(sizes, n_folds, target, tracked);
}
