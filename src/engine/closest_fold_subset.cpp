// The closest fold subset by a subset sum (see closest_fold_subset.h).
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

// At most this many rounds of exact moves: each one comes strictly closer,
// and the scaled table leaves the result a few steps off at most.
const int most_moves = 16;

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

// The same table over totals counted in steps of `scale` rows: step b keeps
// the fold that first reached it (first[b]) and that subset's exact total
// (reached[b]). A step is set once, so the subset behind it never changes
// and the walk back meets exactly the totals it left; walking the steps
// downwards, a fold only ever lands on a step already read (or on its own),
// so it counts at most once. Returns the chosen folds of the step whose
// exact total comes closest (the smallest of ties), as flags per fold.
template <class Position>
std::vector<char> scaled_subset_of(const double* sizes, std::size_t n_folds, double target,
                                   std::uint64_t limit, std::size_t n_totals) {
    const std::uint64_t scale = limit / n_totals + 1;
    const std::size_t n_steps = static_cast<std::size_t>(limit / scale) + 1;
    const Position unreached = std::numeric_limits<Position>::max();
    std::vector<Position> first(n_steps, unreached);
    std::vector<std::uint64_t> reached(n_steps, 0);
    first[0] = static_cast<Position>(n_folds);
    for (std::size_t position = 0; position < n_folds; ++position) {
        if (sizes[position] == 0.0 || sizes[position] > static_cast<double>(limit)) continue;
        const std::uint64_t size = static_cast<std::uint64_t>(sizes[position]);
        const Position mark = static_cast<Position>(position);
        for (std::size_t step = n_steps; step-- > 0;) {
            if (first[step] == unreached || reached[step] > limit - size) continue;
            const std::uint64_t total = reached[step] + size;
            const std::size_t next = static_cast<std::size_t>(total / scale);
            if (first[next] == unreached) {
                first[next] = mark;
                reached[next] = total;
            }
        }
    }
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t step = 0; step < n_steps; ++step) {
        if (first[step] != unreached && reached[step] > 0) {
            closest = std::min(closest, std::fabs(static_cast<double>(reached[step]) - target));
        }
    }
    std::vector<char> chosen(n_folds, 0);
    if (closest == std::numeric_limits<double>::infinity()) return chosen;
    const double bar = closest + closest_fold_subset_tie * std::max(target, 1.0);
    std::size_t step = 0;
    while (first[step] == unreached || reached[step] == 0 ||
           std::fabs(static_cast<double>(reached[step]) - target) > bar) {
        ++step;
    }
    std::uint64_t total = reached[step];
    while (total > 0) {
        const std::size_t position = first[static_cast<std::size_t>(total / scale)];
        chosen[position] = 1;
        total -= static_cast<std::uint64_t>(sizes[position]);
    }
    return chosen;
}

// Improves a choice of folds by exact moves: adding one fold, dropping one
// or swapping one in for one out, the move that comes closest to the target
// (the smaller total of ties) as long as it comes closer by more than a tie.
// Totals stay within 1 .. most (never none; never all unless most allows).
// For each fold in (and for none), the fold out that best makes up the gap
// is found by a binary search over the folds out, sorted by size.
void improve_by_moves(const double* sizes, std::size_t n_folds, double target, double most,
                      std::vector<char>& chosen) {
    const double tie = closest_fold_subset_tie * std::max(target, 1.0);
    double total = 0.0;
    for (std::size_t i = 0; i < n_folds; ++i) {
        if (chosen[i]) total += sizes[i];
    }
    for (int round = 0; round < most_moves; ++round) {
        std::vector<std::size_t> out;
        std::vector<std::size_t> in;
        for (std::size_t i = 0; i < n_folds; ++i) {
            if (chosen[i]) {
                in.push_back(i);
            } else if (sizes[i] > 0.0) {
                out.push_back(i);
            }
        }
        std::sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
            return sizes[a] < sizes[b] || (sizes[a] == sizes[b] && a < b);
        });
        const std::size_t none = n_folds;
        std::size_t best_in = none;
        std::size_t best_out = none;
        double best_total = total;
        double best_distance = std::fabs(total - target);
        const double bar = best_distance - tie;
        auto consider = [&](std::size_t drop, std::size_t add) {
            const double moved = total - (drop == none ? 0.0 : sizes[drop]) +
                                 (add == none ? 0.0 : sizes[add]);
            if (moved < 1.0 || moved > most) return;
            const double distance = std::fabs(moved - target);
            if (distance >= bar) return;
            if (best_in == none && best_out == none) {
                best_distance = std::numeric_limits<double>::infinity();
            }
            if (distance < best_distance - tie ||
                (distance <= best_distance + tie && moved < best_total)) {
                best_in = drop;
                best_out = add;
                best_total = moved;
                best_distance = distance;
            }
        };
        in.push_back(none);
        for (std::size_t drop : in) {
            if (drop != none) consider(drop, none);
            const double wanted = target - total + (drop == none ? 0.0 : sizes[drop]);
            const auto at = std::lower_bound(
                out.begin(), out.end(), wanted,
                [&](std::size_t fold, double value) { return sizes[fold] < value; });
            if (at != out.end()) consider(drop, *at);
            if (at != out.begin()) consider(drop, *(at - 1));
        }
        if (best_in == none && best_out == none) return;
        if (best_in != none) chosen[best_in] = 0;
        if (best_out != none) chosen[best_out] = 1;
        total = best_total;
    }
}

// The positions of the flagged folds, increasing.
std::vector<std::size_t> positions_of(const std::vector<char>& chosen) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (chosen[i]) positions.push_back(i);
    }
    return positions;
}

template <class Position>
std::vector<std::size_t> subset_of(const double* sizes, std::size_t n_folds, double target,
                                   std::size_t tracked, std::size_t smallest, double most) {
    const std::size_t n_totals = closest_fold_subset_grid(n_folds);
    if (tracked < n_totals) {
        return closest_subset_of<Position>(sizes, n_folds, target, tracked);
    }
    std::vector<char> chosen = scaled_subset_of<Position>(sizes, n_folds, target, tracked,
                                                          n_totals);
    // The smallest fold alone, where no step was reached or it comes closer.
    double total = 0.0;
    for (std::size_t i = 0; i < n_folds; ++i) {
        if (chosen[i]) total += sizes[i];
    }
    const double alone = sizes[smallest];
    if (total == 0.0 || std::fabs(alone - target) < std::fabs(total - target) -
                                                         closest_fold_subset_tie *
                                                             std::max(target, 1.0)) {
        std::fill(chosen.begin(), chosen.end(), 0);
        chosen[smallest] = 1;
    }
    improve_by_moves(sizes, n_folds, target, most, chosen);
    return positions_of(chosen);
}

}  // namespace

std::size_t closest_fold_subset_grid(std::size_t n_folds) {
    const std::size_t by_steps = closest_fold_subset_max_steps / std::max<std::size_t>(n_folds, 1);
    return std::max<std::size_t>(64, std::min(closest_fold_subset_max_totals, by_steps));
}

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
    const double most = allow_all ? total : total - 1.0;
    const double limit = std::min(most, std::floor(2.0 * target));
    if (limit < 1.0 || limit < sizes[smallest]) return {smallest};
    const std::size_t tracked = static_cast<std::size_t>(limit);
    // One value beyond the positions marks a total not reached.
    if (n_folds < std::numeric_limits<std::uint8_t>::max()) {
        return subset_of<std::uint8_t>(sizes, n_folds, target, tracked, smallest, most);
    }
    if (n_folds < std::numeric_limits<std::uint16_t>::max()) {
        return subset_of<std::uint16_t>(sizes, n_folds, target, tracked, smallest, most);
    }
    if (n_folds < std::numeric_limits<std::uint32_t>::max()) {
        return subset_of<std::uint32_t>(sizes, n_folds, target, tracked, smallest, most);
    }
    return subset_of<std::uint64_t>(sizes, n_folds, target, tracked, smallest, most);
}
