// The engine's entry for every glue (R, Python): folds of groups from rows
// or from aggregated cells, with one or several stratification variables,
// placed in the default order or the caller's, optionally refined, and
// interruptible. No R or Python header: the glues convert their arguments,
// call these functions and translate the exceptions.
//
// Several stratification variables: a row counts once in one stratum of each
// variable. The variables' strata form one stratum space in which variable v
// owns a contiguous range of ids, variable 0's strata first. Each variable
// weighs the same in every score, whatever its number of strata, and one
// variable gives exactly the folds of the single-variable engine.
//
// Exceptions (engine_error.h), each with its kind:
// - engine_input_error for bad input, with a message meant for the caller;
// - engine_too_costly ahead of any placement when the estimate of its steps
//   or tables (work_bounds.h) exceeds options.max_steps or
//   options.max_table_bytes, and when the refinement's tables would exceed
//   options.max_table_bytes, ahead of their allocation; it carries the
//   figures;
// - engine_interrupted when the hook reports an interrupt;
// - std::bad_alloc when memory runs out.
// Group-level outputs are written at the end only: after an exception they
// hold what they held before. A row-level output may serve as working
// storage (see engine_row_folds).
//
// As many folds as groups: each group is a fold of its own, fold i holding
// the i-th group of the caller's order, or group i without one; neither the
// bounds nor the refinement apply.
#ifndef QUORVEL_FOLD_ENGINE_H
#define QUORVEL_FOLD_ENGINE_H

#include <cstddef>
#include <limits>
#include "engine_error.h"
#include "group_counts.h"
#include "group_placement.h"
#include "interrupt_hook.h"

// How the groups are placed. Ids given by the caller (strata, groups and the
// placement order) start at id_base: 1 for R, 0 for Python.
// With refine, "balance" places the groups from several starts and keeps the
// best refined one (default_placement.h); "greedy" refines its own placement.
struct engine_options {
    int n_folds;             // K from 1 to the number of groups
    placement_rule rule;     // RULE_BALANCE or RULE_GREEDY
    const int* order;        // n_groups group ids in the order of placement
                             // (a permutation), or null for the default order
    bool refine;             // moves and swaps after placement
    interrupt_hook interrupt;  // polled from the long loops; no_interrupt
    int id_base;
    // Bound on the bytes of the placement's tables (work_bounds.h) and of
    // the refinement's (refine_folds.h).
    double max_table_bytes = std::numeric_limits<double>::infinity();
    // With refine, "balance" and one variable: how far apart the fold sizes
    // may lie, as a fraction of the mean fold size, where scikit-learn's
    // placement keeps them closer (default_placement.h); 0.01 or more,
    // infinity for no bound.
    double size_tolerance = 0.01;
    // Bound on the estimated steps of the placement (work_bounds.h).
    double max_steps = std::numeric_limits<double>::infinity();
};

// Rows: per row, one stratum of each variable and a group.
struct engine_rows {
    std::size_t n;                // rows
    std::size_t n_variables;      // V >= 1
    const int* const* stratum;    // V arrays of n stratum ids, variable v's
                                  // from id_base to id_base + n_strata[v] - 1
    const std::size_t* n_strata;  // V numbers of strata
    const int* group;             // n group ids, id_base .. + n_groups - 1
    std::size_t n_groups;
    // Or each array's own first id, when not id_base: the groups', then
    // each variable's (1 + V ids; null for id_base throughout). A glue may
    // so pass labels that fill a range as they are, without recoding them.
    const int* first_id = nullptr;
};

// Cells: one entry per group and stratum (cells of one group and stratum are
// summed), in any order. Stratum ids are global: variable 0's strata are
// id_base .. id_base + n_strata[0] - 1, variable 1's follow, and so on.
// Within each group every variable's counts must sum to the same number, the
// group's size.
struct engine_cells {
    std::size_t n;                // cells
    const int* group;
    const int* stratum;
    const double* count;          // positive whole numbers up to 2^53
    std::size_t n_groups;
    std::size_t n_variables;      // V >= 1
    const std::size_t* n_strata;  // V numbers of strata
};

// Each row's fold, fold_base .. fold_base + K - 1, into row_fold (n).
// row_fold also holds each group's strata (of several variables, a pack of
// them at a time) while the counts are built, so no other row-length array
// is allocated and the memory beyond it grows with the entries (distinct
// pairs of group and stratum over all variables), not with n * V. After an
// exception its contents are unspecified: the caller drops it.
void engine_row_folds(const engine_rows& rows, const engine_options& options,
                      int* row_fold, int fold_base);

// Each group's fold, 0 .. K - 1, into group_fold (n_groups), from rows.
void engine_row_group_folds(const engine_rows& rows,
                            const engine_options& options, int* group_fold);

// Each group's fold, 0 .. K - 1, into group_fold (n_groups), from cells.
void engine_cell_folds(const engine_cells& cells,
                       const engine_options& options, int* group_fold);

// Each group's fold, 0 .. K - 1, into group_fold (n_groups), from compressed
// counts (group_counts.h; ids 0-based there, options.order in id_base).
// Every group must hold an entry and every stratum must occur.
void engine_group_folds(const group_counts& groups,
                        const engine_options& options, int* group_fold);

#endif
