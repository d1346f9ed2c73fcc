// The folds of a placement's groups, kind by kind (see kind_folds.h).
#include "kind_folds.h"

void count_kind_folds(const group_kinds& kinds, std::size_t n_folds, const int* group_fold,
                      kind_folds& folds) {
    // Everything in folds is rebuilt here, so its earlier contents do not matter. shift_kind()
    // then keeps the same tables in step, one group at a time.
    const std::size_t K = n_folds;
    folds.n_folds = K;
    folds.held.assign(kinds.n_kinds * K, 0);
    folds.words = (K + 63) / 64;
    folds.holding.assign(kinds.n_kinds * folds.words, 0);
    folds.size.assign(K, 0.0);
    folds.members.assign(K, 0);
    for (std::size_t g = 0; g < kinds.kind.size(); ++g) {
        const std::size_t u = kinds.kind[g], k = static_cast<std::size_t>(group_fold[g]);
        ++folds.held[u * K + k];
        // With 100 folds a kind has two words, and fold 70 is bit 6 of the second.
        folds.holding[u * folds.words + k / 64] |= std::uint64_t(1) << (k % 64);
        folds.size[k] += kinds.size[u];
        ++folds.members[k];
    }
}

void shift_kind(kind_folds& folds, const group_kinds& kinds, std::size_t u, std::size_t from,
                std::size_t to) {
    const std::size_t K = folds.n_folds;
    // The bit goes only with the last group of the kind. The count is unsigned, so `from` must
    // hold a group of kind u or it would wrap round.
    if (--folds.held[u * K + from] == 0) {
        folds.holding[u * folds.words + from / 64] &= ~(std::uint64_t(1) << (from % 64));
    }
    // Tests the count before the arrival: only the first group of the kind has to set the bit.
    if (folds.held[u * K + to]++ == 0) {
        folds.holding[u * folds.words + to / 64] |= std::uint64_t(1) << (to % 64);
    }
    folds.size[from] -= kinds.size[u];
    folds.size[to] += kinds.size[u];
    --folds.members[from];
    ++folds.members[to];
}

void assign_groups_to_folds(const group_kinds& kinds, kind_folds& folds, int* group_fold) {
    const std::size_t n_groups = kinds.kind.size(), K = folds.n_folds;
    scratch_vector<std::size_t>& held = folds.held;
    std::vector<bool> kept(n_groups);
    // This pass settles every group that can stay before any other is moved, so a mover never
    // takes a place that a later group could have kept.
    for (std::size_t g = 0; g < n_groups; ++g) {
        std::size_t& room = held[kinds.kind[g] * K + static_cast<std::size_t>(group_fold[g])];
        kept[g] = room > 0;
        if (kept[g]) --room;
    }
    // One cursor per kind is enough, as the counts only fall and a fold once used up stays so. The
    // search ends only if the counts of each kind add up to its number of groups. Groups 0, 1 and
    // 2 of one kind, all in fold 0 with one place in each of three folds, end in folds 0, 1 and 2.
    scratch_vector<std::size_t> next_fold(kinds.n_kinds, 0);
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (kept[g]) continue;
        const std::size_t u = kinds.kind[g];
        while (held[u * K + next_fold[u]] == 0) ++next_fold[u];
        --held[u * K + next_fold[u]];
        group_fold[g] = static_cast<int>(next_fold[u]);
    }
}
