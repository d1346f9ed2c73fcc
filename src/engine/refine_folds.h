// Refinement of a placement: after every group has been placed, moves of one
// group to another fold and swaps of two groups between folds that lower the
// balance criterion (the mean over strata of the standard deviation, across
// folds, of the stratum's shares; with several variables the mean over the
// variables of that mean over each variable's strata).
#ifndef QUORVEL_REFINE_FOLDS_H
#define QUORVEL_REFINE_FOLDS_H

#include "group_counts.h"
#include "group_placement.h"
#include "group_kinds.h"
#include "fold_shares.h"

// Bounds on the refinement's work. A unit of work is a share or a fold read
// by a trial, or a fold or entry scanned between trials.
struct refine_limits {
    int max_passes;   // passes over every move and swap
    double max_work;  // units of work allowed
    // A range of fold sizes allowed even where the placement's is narrower.
    double size_range = 0.0;
};

// The bounds after placing the groups into n_folds folds by the rule: work
// of about half the placement's own (the rule of fewest overlaps costs less
// than the rule of balance), and at least what small data need to finish.
refine_limits refine_limits_for(const group_counts& groups, int n_folds,
                                placement_rule rule);

// Improves group_fold (0-based, one per group, in and out) in place. Never
// raises the criterion, never empties a fold, keeps groups whole, and keeps
// the range of fold sizes within the largest of the placement's range, 1 %
// of the mean fold size and limits.size_range. Deterministic. Returns the
// number of passes made: none when every stratum's fold counts differ by at
// most 1 from the start.
// The first form refines within the bounds for RULE_BALANCE.
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, int* group_fold);
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits, int* group_fold);
// The same, polling the hook (interrupt_hook.h) every so much work; an
// interrupt leaves group_fold as it was.
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits, int* group_fold,
                 const interrupt_hook& interrupt);

// The same with the kinds of the groups found already (group_kinds.h).
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits,
                 const group_kinds& kinds, int* group_fold,
                 const interrupt_hook& interrupt);

// The same from shares, the fold shares of group_fold as init_fold_shares()
// makes them; they are left as those of the refined folds (the same, to the
// last bit, as init_fold_shares() would make from them), so that a caller
// that wants the result's criterion need not count the folds again. An
// interrupt leaves shares unspecified.
int refine_folds(const group_counts& groups, int n_folds,
                 const refine_limits& limits, const group_kinds& kinds,
                 int* group_fold, fold_shares& shares,
                 const interrupt_hook& interrupt);

// Bytes of the refinement's tables for groups of n_kinds kinds (distinct
// count vectors): they grow as kinds x folds, so that a call with many
// distinct groups and very many folds can be refused before they are
// allocated.
double refine_table_bytes(std::size_t n_kinds, std::size_t n_strata, int n_folds);

#endif
