// Fold shares under transfers. A transfer changes two columns of its strata's
// rows only, so a trial recomputes the deviation of those rows and the mean
// over strata; everything else is kept.
#include "fold_shares.h"
#include "balance_score.h"
#include <algorithm>
#include <cmath>

namespace {

// Keeps one row of fold counts and shares per stratum, with the row's deviation, and answers what
// the balance criterion becomes when counts move between two folds. Initialization fills the
// tables from an assignment and must come first. A trial then overwrites a few shares and
// deviations in place, measures, and puts them back, while applying a transfer makes the change
// lasting. Trials write to the shared tables and to one scratch array, so two of them cannot run
// at once on the same object.
double mean_deviation(const fold_shares& shares) {
    return balance_criterion(shares.sd.data(), shares.sd.size(),
                             shares.variable_first, shares.n_variables);
}

// Deviation of row s with the transfer's entry i substituted in its two
// columns; the row is restored before returning.
double transferred_row_sd(fold_shares& shares, const transfer& t, std::size_t i) {
    const std::size_t s = static_cast<std::size_t>(t.stratum[i]);
    const std::size_t K = shares.n_folds;
    double* row = &shares.share[s * K];
    const double* count = &shares.count[s * K];
    const double old_from = row[t.from], old_to = row[t.to];
    // Formed from the whole counts, exactly as apply_transfer forms them, so a trial and the later
    // commit round alike. The two folds must differ, or the second store would overwrite the
    // first.
    row[t.from] = (count[t.from] - t.delta[i]) / shares.totals[s];
    row[t.to] = (count[t.to] + t.delta[i]) / shares.totals[s];
    const double sd = sample_sd(row, K, 1);
    // The saved values go back, since undoing the change by arithmetic could alter the last bits.
    row[t.from] = old_from;
    row[t.to] = old_to;
    return sd;
}

// Same estimate as estimate_change, each stratum scaled by its weight. The weights sum to
// n_strata, so the result compares with n_strata times a change of the criterion, as in the
// unweighted case.
double weighted_estimate_change(const fold_shares& shares, const transfer& t) {
    const std::size_t K = shares.n_folds;
    const double scale = 2.0 / static_cast<double>(K - 1);
    double change = 0.0, size = 0.0, heaviest = 0.0;
    for (std::size_t i = 0; i < t.n; ++i) {
        const std::size_t s = static_cast<std::size_t>(t.stratum[i]);
        const double d = t.delta[i] * shares.inverse_total[s];
        const double* row = &shares.share[s * K];
        const double old_sd = shares.sd[s];
        const double variance = old_sd * old_sd + scale * d * (row[t.to] - row[t.from] + d);
        const double new_sd = variance > 0.0 ? std::sqrt(variance) : 0.0;
        const double w = shares.weight[s];
        change += w * (new_sd - old_sd);
        size += w * (new_sd + old_sd);
        if (w > heaviest) heaviest = w;
    }
    // The absolute part of the margin grows with the heaviest weight met, because a weight above 1
    // enlarges the rounding of its stratum's term too.
    return change - 1e-9 * size - 1e-15 * heaviest * static_cast<double>(t.n);
}

// The change of the sum of the deviations, estimated in a few operations per
// stratum, plus a margin far above the rounding of the exact computation:
// moving d = delta / T from column a to column b leaves a row's mean as it
// is and adds 2 d (x_b - x_a + d) to its sum of squared deviations. With
// several variables each stratum's change counts with its weight.
double estimate_change(const fold_shares& shares, const transfer& t) {
    if (!shares.weight.empty()) return weighted_estimate_change(shares, t);
    const std::size_t K = shares.n_folds;
    const double scale = 2.0 / static_cast<double>(K - 1);
    double change = 0.0, size = 0.0;
    for (std::size_t i = 0; i < t.n; ++i) {
        const std::size_t s = static_cast<std::size_t>(t.stratum[i]);
        const double d = t.delta[i] * shares.inverse_total[s];
        const double* row = &shares.share[s * K];
        const double old_sd = shares.sd[s];
        // Example with K = 2, shares 0.6 and 0.4, and d = 0.1 from the first to the second: the
        // old variance is 0.02, the added term is 2 * 0.1 * (0.4 - 0.6 + 0.1) = -0.02, and the new
        // variance is 0, as shares of 0.5 and 0.5 give.
        const double variance = old_sd * old_sd + scale * d * (row[t.to] - row[t.from] + d);
        // Rounding can leave a variance that should be zero slightly negative, and its root would
        // be NaN.
        const double new_sd = variance > 0.0 ? std::sqrt(variance) : 0.0;
        change += new_sd - old_sd;
        size += new_sd + old_sd;
    }
    // Subtracting the margin makes the estimate err low, so a doubtful transfer goes on to the
    // exact computation. The last term keeps a margin when the deviations are all zero.
    return change - 1e-9 * size - 1e-15 * static_cast<double>(t.n);
}

}  // namespace

// Merges two increasing lists of strata, so the result is increasing and free of duplicates. With
// kind u holding 3 in stratum 0 and 1 in stratum 2, and kind v holding 3 in stratum 0 and 2 in
// stratum 1, the result is -2 for stratum 1 and +1 for stratum 2.
void swap_difference(const group_kinds& kinds, std::size_t u, std::size_t v,
                     std::vector<int>& stratum, std::vector<double>& delta, transfer& t) {
    stratum.clear();
    delta.clear();
    const int* su = &kinds.stratum[kinds.first[u]];
    const int* sv = &kinds.stratum[kinds.first[v]];
    const double* cu = &kinds.count[kinds.first[u]];
    const double* cv = &kinds.count[kinds.first[v]];
    const std::size_t nu = kinds.first[u + 1] - kinds.first[u];
    const std::size_t nv = kinds.first[v + 1] - kinds.first[v];
    std::size_t i = 0, j = 0;
    while (i < nu || j < nv) {
        int s;
        double d;
        // The end tests come before the reads, so neither list is read past its last entry once
        // the other still has some left.
        if (j == nv || (i < nu && su[i] < sv[j])) {
            s = su[i];
            d = cu[i++];
        } else if (i == nu || sv[j] < su[i]) {
            s = sv[j];
            d = -cv[j++];
        } else {
            s = su[i];
            d = cu[i++] - cv[j++];
        }
        if (d != 0.0) {
            stratum.push_back(s);
            delta.push_back(d);
        }
    }
    // Taken after the last push_back, which may move the storage. The pointers hold only until the
    // caller's vectors change again.
    t.stratum = stratum.data();
    t.delta = delta.data();
    t.n = stratum.size();
}

// Keeps the pointers to totals and to the variable offsets without copying them, so both arrays
// must outlive the shares. The totals are divisors and must not be zero.
void init_fold_shares(const group_counts& groups, const double* totals,
                      std::size_t n_folds, const int* group_fold,
                      fold_shares& shares) {
    const std::size_t S = groups.n_strata, K = n_folds;
    shares.n_strata = S;
    shares.n_folds = K;
    shares.totals = totals;
    shares.variable_first = groups.variable_first;
    shares.n_variables = variable_count(groups);
    shares.weight.clear();
    if (groups.variable_first != nullptr) {
        shares.weight.resize(S);
        const double n_variables = static_cast<double>(groups.n_variables);
        for (std::size_t v = 0; v < groups.n_variables; ++v) {
            const std::size_t lo = groups.variable_first[v], hi = groups.variable_first[v + 1];
            // With variables of 2 and 3 strata, the weights are 5 / (2 * 2) = 1.25 and 5 / (3 * 2)
            // = 0.833, which sum to 5 over the strata.
            const double w = static_cast<double>(S) / (static_cast<double>(hi - lo) * n_variables);
            for (std::size_t s = lo; s < hi; ++s) shares.weight[s] = w;
        }
    }
    shares.count.assign(S * K, 0.0);
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t k = static_cast<std::size_t>(group_fold[g]);
        for (std::size_t e = groups.first[g]; e < groups.first[g + 1]; ++e) {
            shares.count[static_cast<std::size_t>(groups.stratum[e]) * K + k] += groups.count[e];
        }
    }
    shares.share.resize(S * K);
    shares.inverse_total.resize(S);
    // Multiplying by a rounded inverse can differ in the last bit from dividing, so only the
    // estimates use it.
    for (std::size_t s = 0; s < S; ++s) shares.inverse_total[s] = 1.0 / totals[s];
    shares.sd.resize(S);
    for (std::size_t s = 0; s < S; ++s) {
        for (std::size_t k = 0; k < K; ++k) {
            shares.share[s * K + k] = shares.count[s * K + k] / totals[s];
        }
        shares.sd[s] = sample_sd(&shares.share[s * K], K, 1);
    }
    shares.criterion = mean_deviation(shares);
    shares.work = 0.0;
    shares.trial_sd.clear();
}

namespace {

// The criterion with the deviations of the transfer's strata taken from
// trial_sd (and left there).
double criterion_with_trial(fold_shares& shares, const transfer& t) {
    // Swapping the values in lets the criterion be computed by the same function over the same
    // array as elsewhere. The second pass undoes the first only because no stratum occurs twice in
    // a transfer.
    double* trial_sd = shares.trial_sd.data();
    for (std::size_t i = 0; i < t.n; ++i) {
        const double old = shares.sd[t.stratum[i]];
        shares.sd[t.stratum[i]] = trial_sd[i];
        trial_sd[i] = old;
    }
    const double trial = mean_deviation(shares);
    for (std::size_t i = 0; i < t.n; ++i) {
        const double changed = shares.sd[t.stratum[i]];
        shares.sd[t.stratum[i]] = trial_sd[i];
        trial_sd[i] = changed;
    }
    return trial;
}

}  // namespace

bool transfer_lowers(fold_shares& shares, const transfer& t, double bar,
                     double& criterion) {
    const double S = static_cast<double>(shares.n_strata);
    shares.work += static_cast<double>(t.n);
    // The estimate is a change of a sum over strata, so the gap in the mean is multiplied by their
    // number. With 4 strata, a criterion of 0.30 and a bar of 0.29, the sum must fall by about
    // 0.04, and an estimate of -0.01 ends the trial before any row is recomputed.
    if (!(estimate_change(shares, t) <= (bar - shares.criterion) * S)) return false;
    shares.work += static_cast<double>(t.n * shares.n_folds) + S;
    if (shares.trial_sd.size() < t.n) shares.trial_sd.resize(t.n);
    double* trial_sd = shares.trial_sd.data();
    bool some_lower = false;
    for (std::size_t i = 0; i < t.n; ++i) {
        trial_sd[i] = transferred_row_sd(shares, t, i);
        some_lower = some_lower || trial_sd[i] < shares.sd[t.stratum[i]];
    }
    // Rounded addition is monotone: unless some deviation falls, the mean
    // cannot fall below the current criterion, and bar is never above it.
    if (!some_lower) return false;
    const double trial = criterion_with_trial(shares, t);
    // Strict, so a tie with the bar is refused, and criterion is written only on success.
    if (!(trial < bar)) return false;
    criterion = trial;
    return true;
}

// Has no bar and so no early exit: every call pays for the full computation, which is added to
// work.
double transferred_criterion(fold_shares& shares, const transfer& t) {
    shares.work += static_cast<double>(t.n * shares.n_folds) + static_cast<double>(shares.n_strata);
    if (shares.trial_sd.size() < t.n) shares.trial_sd.resize(t.n);
    for (std::size_t i = 0; i < t.n; ++i) shares.trial_sd[i] = transferred_row_sd(shares, t, i);
    return criterion_with_trial(shares, t);
}

void apply_transfer(fold_shares& shares, const transfer& t) {
    const std::size_t K = shares.n_folds;
    for (std::size_t i = 0; i < t.n; ++i) {
        const std::size_t s = static_cast<std::size_t>(t.stratum[i]);
        double* count = &shares.count[s * K];
        double* row = &shares.share[s * K];
        count[t.from] -= t.delta[i];
        count[t.to] += t.delta[i];
        // Dividing the updated count afresh, not adjusting the old share, keeps rounding from
        // building up over many transfers.
        row[t.from] = count[t.from] / shares.totals[s];
        row[t.to] = count[t.to] / shares.totals[s];
        shares.sd[s] = sample_sd(row, K, 1);
    }
    // Must follow the loop, since it reads the deviations just stored.
    shares.criterion = mean_deviation(shares);
}

bool shares_at_floor(const fold_shares& shares) {
    const std::size_t K = shares.n_folds;
    for (std::size_t s = 0; s < shares.n_strata; ++s) {
        const double* row = &shares.count[s * K];
        double low = row[0], high = row[0];
        for (std::size_t k = 1; k < K; ++k) {
            low = std::min(low, row[k]);
            high = std::max(high, row[k]);
        }
        // Tested on counts, where whole numbers compare exactly. A total of 7 over 3 folds passes
        // as 3, 2, 2 and fails as 3, 3, 1.
        if (high - low > 1.0) return false;
    }
    return true;
}
