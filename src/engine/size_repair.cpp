// Repair of a placement's range of fold sizes (see size_repair.h).
#include "size_repair.h"

#include <algorithm>
#include <limits>
#include <vector>
#include "kind_folds.h"
#include "scratch_memory.h"

bool repair_size_range(const group_counts& groups, int n_folds, const group_kinds& kinds,
                       double max_range, double max_work, int* group_fold,
                       fold_shares& shares, const interrupt_hook& interrupt) {
    const std::size_t K = static_cast<std::size_t>(n_folds);
    const std::size_t n_kinds = kinds.n_kinds;
    // How many groups of each kind each fold holds: trials run once per kind
    // and fold, as every group of a kind moves alike. The groups of each
    // kind, in increasing id, for the step to move one of them.
    kind_folds folds;
    count_kind_folds(kinds, K, group_fold, folds);
    const std::vector<double>& size = folds.size;
    const std::vector<std::size_t>& members = folds.members;
    const scratch_vector<std::size_t>& held = folds.held;
    scratch_vector<std::size_t> kind_first(n_kinds + 1, 0), kind_group(groups.n_groups);
    for (std::size_t g = 0; g < groups.n_groups; ++g) ++kind_first[kinds.kind[g] + 1];
    for (std::size_t u = 0; u < n_kinds; ++u) kind_first[u + 1] += kind_first[u];
    {
        scratch_vector<std::size_t> next(kind_first.begin(), kind_first.end() - 1);
        for (std::size_t g = 0; g < groups.n_groups; ++g) kind_group[next[kinds.kind[g]]++] = g;
    }

    interrupt_poll poll(interrupt);
    const double work_at_start = shares.work;
    double scan_work = 0.0, polled_work = 0.0;
    // Whether the work allowed is spent; polls the hook every so much work,
    // as a step may try many moves and swaps.
    const auto spent = [&] {
        const double work = scan_work + shares.work - work_at_start;
        if (work - polled_work >= static_cast<double>(interrupt_poll::default_interval)) {
            polled_work = work;
            poll.now();
        }
        return work >= max_work;
    };
    std::vector<int> swap_stratum;
    std::vector<double> swap_delta;
    std::vector<std::size_t> kinds_in_a, kinds_in_b;
    for (;;) {
        const auto extremes = std::minmax_element(size.begin(), size.end());
        const double low = *extremes.first, high = *extremes.second;
        if (high - low <= max_range) return true;
        if (spent()) return false;

        // The best step so far: a group of kind u from fold a to fold b, and
        // with a swap a group of kind v back (v == n_kinds: a move).
        std::size_t best_u = 0, best_v = n_kinds, best_a = 0, best_b = 0;
        double best = std::numeric_limits<double>::infinity();
        const auto offer = [&](const transfer& t, std::size_t u, std::size_t v) {
            const double criterion = transferred_criterion(shares, t);
            if (criterion < best) {
                best = criterion;
                best_u = u;
                best_v = v;
                best_a = t.from;
                best_b = t.to;
            }
        };
        for (std::size_t u = 0; u < n_kinds && !spent(); ++u) {
            const double m = kinds.size[u];
            transfer t = kind_transfer(kinds, u, 0, 0);
            for (std::size_t a = 0; a < K; ++a) {
                if (held[u * K + a] == 0 || members[a] < 2) continue;
                for (std::size_t b = 0; b < K; ++b) {
                    // Out of a largest fold or into a smallest one, and the
                    // two folds' sizes closer afterwards.
                    if (b == a || (size[a] != high && size[b] != low) ||
                        !(m < size[a] - size[b])) {
                        continue;
                    }
                    t.from = a;
                    t.to = b;
                    offer(t, u, n_kinds);
                }
            }
            scan_work += static_cast<double>(K);
        }
        // Swaps between a largest and a smallest fold, of a larger group for
        // a smaller one: the two folds' sizes closer afterwards. They can
        // keep each stratum's counts where a move cannot.
        for (std::size_t a = 0; a < K && !spent(); ++a) {
            if (size[a] != high) continue;
            for (std::size_t b = 0; b < K && !spent(); ++b) {
                if (size[b] != low) continue;
                kinds_in_a.clear();
                kinds_in_b.clear();
                for (std::size_t u = 0; u < n_kinds; ++u) {
                    if (held[u * K + a] > 0) kinds_in_a.push_back(u);
                    if (held[u * K + b] > 0) kinds_in_b.push_back(u);
                }
                scan_work += static_cast<double>(n_kinds);
                for (std::size_t u : kinds_in_a) {
                    for (std::size_t v : kinds_in_b) {
                        const double moved = kinds.size[u] - kinds.size[v];
                        if (!(moved > 0.0 && moved < high - low)) continue;
                        transfer t = {nullptr, nullptr, 0, a, b};
                        swap_difference(kinds, u, v, swap_stratum, swap_delta, t);
                        scan_work += static_cast<double>(t.n);
                        offer(t, u, v);
                        if (spent()) break;
                    }
                    if (spent()) break;
                }
            }
        }
        if (best == std::numeric_limits<double>::infinity()) return false;

        // Applies the step: the transfer, then the groups' folds: the first
        // group of the kind in the fold moves.
        const auto shift = [&](std::size_t u, std::size_t from, std::size_t to) {
            for (std::size_t i = kind_first[u]; i < kind_first[u + 1]; ++i) {
                const std::size_t g = kind_group[i];
                if (static_cast<std::size_t>(group_fold[g]) == from) {
                    group_fold[g] = static_cast<int>(to);
                    break;
                }
            }
            shift_kind(folds, kinds, u, from, to);
        };
        transfer t = kind_transfer(kinds, best_u, best_a, best_b);
        if (best_v < n_kinds) swap_difference(kinds, best_u, best_v, swap_stratum, swap_delta, t);
        apply_transfer(shares, t);
        shift(best_u, best_a, best_b);
        if (best_v < n_kinds) shift(best_v, best_b, best_a);
    }
}
