// The fraction of folds in a holdout (see holdout_fraction.h).
#include "holdout_fraction.h"
#include "engine_error.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

holdout_fraction closest_holdout_fraction(double target, int max_k, double tolerance) {
    // Written as a negation so that NaN, which fails both comparisons, is refused as well.
    if (!(target > 0.0 && target < 1.0)) {
        throw engine_input_error("target must be a share between 0 and 1");
    }
    holdout_fraction nearest = {1, 2};
    double nearest_error = 0.0;
    for (int k = 2; k <= std::max(2, max_k); ++k) {
        const double whole = static_cast<double>(k);
        // For target 0.2, k = 2 rounds 0.4 to 0 and is lifted to 1/2; k = 3 and 4 give 1/3 and
        // 1/4, still outside the tolerance; k = 5 gives 1/5 and returns.
        const double m = std::min(std::max(std::nearbyint(target * whole), 1.0), whole - 1.0);
        const double error = std::fabs(m / whole - target);
        const holdout_fraction fraction = {static_cast<int>(m), k};
        if (error <= tolerance * target) return fraction;
        // The strict comparison keeps the smaller k when two fractions are equally near.
        if (k == 2 || error < nearest_error) {
            nearest = fraction;
            nearest_error = error;
        }
    }
    return nearest;
}

int holdout_max_parts(int n_groups) {
    return std::max(2, std::min(n_groups, holdout_parts_cap));
}

bool holdout_parts_limit(double target, int n_groups) {
    // Searches up to the cap whatever n_groups is. Target 0.005 gets 1/100 at best, off by 0.005
    // where 0.00005 is allowed, so more than 100 groups give true.
    const holdout_fraction fraction = closest_holdout_fraction(target, holdout_parts_cap);
    const double share = static_cast<double>(fraction.m) / static_cast<double>(fraction.k);
    return n_groups > holdout_parts_cap &&
           std::fabs(share - target) > holdout_fraction_tolerance * target;
}

bool far_from_target(double share, double target) {
    // For target 0.2 the margin is 0.05, so shares below 0.15 or above 0.25 are far.
    return std::fabs(share - target) > 0.25 * std::min(target, 1.0 - target);
}
