// Repair of a placement's range of fold sizes (see size_repair.h).
#include "size_repair.h"

#include <algorithm>
#include <limits>
#include <vector>

// Moves one group per round from a fuller fold to an emptier one until the largest and smallest
// fold sizes differ by at most max_range. A round tries the moves kind by kind, applies the one
// with the lowest criterion, and updates group_fold, shares and the local tallies together,
// because the next round reads them. On entry shares must describe group_fold. A false return,
// when the work is spent or no move qualifies, keeps the moves already made.
bool repair_size_range(const group_counts& groups, int n_folds, const group_kinds& kinds,
                       double max_range, double max_work, int* group_fold,
                       fold_shares& shares, const interrupt_hook& interrupt) {
    const std::size_t K = static_cast<std::size_t>(n_folds);
    const std::size_t n_kinds = kinds.n_kinds;
    std::vector<double> size(K, 0.0);
    std::vector<std::size_t> members(K, 0);
    // Groups of each kind, and how many of them each fold holds: trials run
    // once per kind and fold, as every group of a kind moves alike.
    std::vector<std::size_t> kind_first(n_kinds + 1, 0), kind_group(groups.n_groups);
    std::vector<std::size_t> held(n_kinds * K, 0);
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t u = kinds.kind[g], k = static_cast<std::size_t>(group_fold[g]);
        size[k] += kinds.size[u];
        ++members[k];
        ++held[u * K + k];
        // Counted one slot late, so that the running sum below turns counts into starts: kinds 1,
        // 0, 1 give kind_first 0, 1, 3 and kind_group 1, 0, 2.
        ++kind_first[u + 1];
    }
    for (std::size_t u = 0; u < n_kinds; ++u) kind_first[u + 1] += kind_first[u];
    {
        std::vector<std::size_t> next(kind_first.begin(), kind_first.end() - 1);
        for (std::size_t g = 0; g < groups.n_groups; ++g) kind_group[next[kinds.kind[g]]++] = g;
    }

    interrupt_poll poll(interrupt);
    const double work_at_start = shares.work;
    double scan_work = 0.0;
    for (;;) {
        const auto extremes = std::minmax_element(size.begin(), size.end());
        const double low = *extremes.first, high = *extremes.second;
        if (high - low <= max_range) return true;
        // Tested once per round, after the range, so a round may overshoot max_work, and a range
        // reached by the last move still counts as success.
        if (scan_work + shares.work - work_at_start >= max_work) return false;

        std::size_t best_kind = 0, best_from = 0, best_to = 0;
        double best = std::numeric_limits<double>::infinity();
        bool found = false;
        for (std::size_t u = 0; u < n_kinds; ++u) {
            const double m = kinds.size[u];
            transfer t = {&kinds.stratum[kinds.first[u]], &kinds.count[kinds.first[u]],
                          kinds.first[u + 1] - kinds.first[u], 0, 0};
            for (std::size_t a = 0; a < K; ++a) {
                // A fold with a single group gives nothing away, so no fold is emptied.
                if (held[u * K + a] == 0 || members[a] < 2) continue;
                // With sizes 10 and 4, a group of 5 passes (5 < 6) and leaves 5 and 9; one of 6
                // would only swap the sizes.
                for (std::size_t b = 0; b < K; ++b) {
                    // Out of a largest fold or into a smallest one, and the
                    // two folds' sizes closer afterwards.
                    if (b == a || (size[a] != high && size[b] != low) ||
                        !(m < size[a] - size[b])) {
                        continue;
                    }
                    t.from = a;
                    t.to = b;
                    const double criterion = transferred_criterion(shares, t);
                    // Strict, so the first of equal criteria wins.
                    if (criterion < best) {
                        best = criterion;
                        best_kind = u;
                        best_from = a;
                        best_to = b;
                        found = true;
                    }
                }
            }
            scan_work += static_cast<double>(K);
        }
        // Polled before the move is applied, so an interrupt leaves group_fold and shares in
        // agreement, with earlier rounds' moves kept.
        poll(static_cast<std::size_t>(n_kinds) * K);
        if (!found) return false;

        const std::size_t u = best_kind;
        const transfer t = {&kinds.stratum[kinds.first[u]], &kinds.count[kinds.first[u]],
                            kinds.first[u + 1] - kinds.first[u], best_from, best_to};
        apply_transfer(shares, t);
        // Ids ascend within a kind, so the lowest id in best_from moves; held guarantees there is
        // one.
        for (std::size_t i = kind_first[u]; i < kind_first[u + 1]; ++i) {
            const std::size_t g = kind_group[i];
            if (static_cast<std::size_t>(group_fold[g]) == best_from) {
                group_fold[g] = static_cast<int>(best_to);
                break;
            }
        }
        size[best_from] -= kinds.size[u];
        size[best_to] += kinds.size[u];
        --members[best_from];
        ++members[best_to];
        --held[u * K + best_from];
        ++held[u * K + best_to];
    }
}
