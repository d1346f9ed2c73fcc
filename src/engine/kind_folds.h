// Where a placement's groups lie, kind by kind (group_kinds.h). Groups of one
// kind are interchangeable for the criterion, so the searches that move and
// swap groups (refine_folds.h, size_repair.h) keep per kind how many of its
// groups each fold holds, with each fold's observations and groups.
#ifndef QUORVEL_KIND_FOLDS_H
#define QUORVEL_KIND_FOLDS_H

#include <cstddef>
#include <cstdint>
#include <vector>
#include "group_kinds.h"
#include "scratch_memory.h"

struct kind_folds {
    std::size_t n_folds;
    scratch_vector<std::size_t> held;       // groups of kind u in fold k at u * n_folds + k
    std::size_t words;                      // 64-bit words of a set of folds
    scratch_vector<std::uint64_t> holding;  // per kind, the set of folds holding it
    std::vector<double> size;               // observations per fold
    std::vector<std::size_t> members;       // groups per fold
};

// The folds of the groups in group_fold (0 .. n_folds - 1).
void count_kind_folds(const group_kinds& kinds, std::size_t n_folds, const int* group_fold,
                      kind_folds& folds);

// One group of kind u changes from fold `from` to fold `to`.
void shift_kind(kind_folds& folds, const group_kinds& kinds, std::size_t u, std::size_t from,
                std::size_t to);

// Gives each group a fold such that every fold holds the groups of each kind
// that folds.held counts (used up here): groups keep their fold in
// group_fold while it has room for their kind, in increasing group id; the
// others fill the remaining places, folds in increasing order.
void assign_groups_to_folds(const group_kinds& kinds, kind_folds& folds, int* group_fold);

#endif
