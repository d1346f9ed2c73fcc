// The group-level engine: both placement rules look at a group only through
// its stratum counts, so every entry (rows in memory, counts aggregated in a
// database) reduces its data to those counts and places the groups here.
//
// Plain C++ over arrays. Groups, strata and folds are 0-based; the placement
// order is a permutation of the group ids. No allocation happens per group.
#ifndef QUORVEL_GROUP_ENGINE_H
#define QUORVEL_GROUP_ENGINE_H

#include <cstddef>
#include "interrupt_hook.h"

// Each group's stratum counts in compressed sparse form: the entries of group
// g are first[g] .. first[g + 1] - 1, their strata strictly increasing.
//
// Several stratification variables share one stratum space: variable v owns
// strata variable_first[v] .. variable_first[v + 1] - 1, and a group holds
// its size in every variable. With variable_first null there is one
// variable (n_variables is then not read).
struct group_counts {
    std::size_t n_groups;
    std::size_t n_strata;      // over all variables
    const std::size_t* first;  // n_groups + 1 offsets
    const int* stratum;        // 0-based stratum of each entry
    const double* count;       // its count: a positive whole number
    std::size_t n_variables;
    const std::size_t* variable_first;  // n_variables + 1 offsets, or null
};

inline std::size_t variable_count(const group_counts& groups) {
    return groups.variable_first != nullptr ? groups.n_variables : 1;
}

// The most entries that any group holds.
inline std::size_t widest_group(const group_counts& groups) {
    std::size_t widest = 0;
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t width = groups.first[g + 1] - groups.first[g];
        if (width > widest) widest = width;
    }
    return widest;
}

// The end of variable 0's strata: the counts below it sum to the number of
// observations, of a group or of a fold.
inline std::size_t size_strata_end(const group_counts& groups) {
    return groups.variable_first != nullptr ? groups.variable_first[1]
                                            : groups.n_strata;
}

// RULE_BALANCE_RELATIVE_TIES: "balance" with near ties relative to the best
// score (fold_choice.h), and RULE_SKLEARN: scikit-learn's own placement
// (sklearn_placement.h), starts of the default placement (see
// best_placement.h); callers choose between the first two.
enum placement_rule {
    RULE_BALANCE = 0,
    RULE_GREEDY = 1,
    RULE_BALANCE_RELATIVE_TIES = 2,
    RULE_SKLEARN = 3
};

// Where the ids of rows start: the groups' first id, and each variable's
// first stratum id (as given: a caller may pass labels that fill a range
// as they are). Ids are read as offsets from their base, so a base may lie
// anywhere in the range of int.
struct row_id_bases {
    int group;
    const int* stratum;  // one per variable
};

inline unsigned id_offset(int id, int base) {
    return static_cast<unsigned>(id) - static_cast<unsigned>(base);
}

// Building the compressed counts from n entries, one per row or one per
// aggregated group-stratum cell. Stratum and group ids are given with an id
// base (1 for ids that come from R); weight is the count of each entry, or
// null for 1 each. Three steps, so that the caller sizes every array exactly:
// 1. bucket_by_group: first (n_groups + 1) gets each group's offsets, bucket
//    (n) the strata of its entries, bucket_weight (n, or null without
//    weights) their weights. Returns false, with bucket unwritten, when an
//    id lies outside its range (n_groups, n_strata < 2^31).
bool bucket_by_group(const int* stratum, const int* group,
                     const double* weight, std::size_t n, int id_base,
                     std::size_t n_groups, std::size_t n_strata,
                     std::size_t* first, int* bucket, double* bucket_weight);
//    Rows with several variables: bucket_variables_by_group takes one
//    stratum array per variable (variable v's ids from base.stratum[v],
//    below it + its number of strata) and buckets n_variables entries per
//    row, with global strata (variable v's offset by variable_first[v]);
//    bucket holds n * n_variables ints.
bool bucket_variables_by_group(const int* const* stratum,
                               std::size_t n_variables,
                               const std::size_t* variable_first,
                               const int* group, std::size_t n,
                               const row_id_bases& base,
                               std::size_t n_groups, std::size_t* first,
                               int* bucket,
                               const interrupt_hook& interrupt = no_interrupt);
// 2. count_group_entries: the number of distinct (group, stratum) pairs.
std::size_t count_group_entries(const std::size_t* first, const int* bucket,
                                std::size_t n_groups, std::size_t n_strata,
                                const interrupt_hook& interrupt = no_interrupt);
// 3. compress_group_entries: rewrites first and the front of bucket to the
//    compressed form, strata increasing within each group, and writes the
//    summed count of each entry into count (length from step 2).
void compress_group_entries(std::size_t* first, int* bucket,
                            const double* bucket_weight,
                            std::size_t n_groups, std::size_t n_strata,
                            double* count,
                            const interrupt_hook& interrupt = no_interrupt);

// Rows of one variable whose groups times strata fit in n cells (and n below
// 2^31): one pass counts every (group, stratum) pair in a dense table, where
// bucketing by group costs a scattered write per row and two more passes.
// Three steps, giving the entries that bucket_by_group and the two steps
// above give for the rows:
// 1. count_group_table: table (n_groups * n_strata ints, group-major) gets
//    each pair's count of rows. Returns false when an id lies outside its
//    range.
bool group_table_fits(std::size_t n, std::size_t n_groups, std::size_t n_strata);
bool count_group_table(const int* stratum, const int* group, std::size_t n,
                       const row_id_bases& base, std::size_t n_groups,
                       std::size_t n_strata, int* table,
                       const interrupt_hook& interrupt = no_interrupt);
// 2. count_table_entries: the number of pairs that occur.
std::size_t count_table_entries(const int* table, std::size_t n_groups,
                                std::size_t n_strata,
                                const interrupt_hook& interrupt = no_interrupt);
// 3. compress_group_table: first (n_groups + 1) gets each group's offsets,
//    the front of table the strata of the entries and count their counts
//    (length from step 2).
void compress_group_table(int* table, std::size_t n_groups,
                          std::size_t n_strata, std::size_t* first,
                          double* count,
                          const interrupt_hook& interrupt = no_interrupt);

// Rows with several variables, without a bucket of n * n_variables ints
// (variable_first as above): the variables are packed, as many as their
// strata's bits fit in 31, each row's codes of a pack in one int, and each
// pack is bucketed by group into one array of n ints in turn; each group's
// entries are counted from it. The memory beyond that array is the
// compressed entries and a few arrays of n_groups. Three steps:
// 1. group_row_offsets: checks every group and stratum id and writes into
//    first (n_groups + 1) each group's row offsets. Returns false when an id
//    lies outside its range.
bool group_row_offsets(const int* const* stratum, std::size_t n_variables,
                       const std::size_t* variable_first, const int* group,
                       std::size_t n, const row_id_bases& base,
                       std::size_t n_groups, std::size_t* first,
                       const interrupt_hook& interrupt = no_interrupt);
// 2. count_variable_entries: entry_first (n_groups + 1) gets each group's
//    offsets in the compressed form (its distinct strata over all
//    variables); returns the number of entries. bucket (n ints) is left
//    holding the last pack, which step 3 reads first.
std::size_t count_variable_entries(const int* const* stratum,
                                   std::size_t n_variables,
                                   const std::size_t* variable_first,
                                   const int* group, std::size_t n,
                                   const row_id_bases& base, std::size_t n_groups,
                                   std::size_t* first, int* bucket,
                                   std::size_t* entry_first,
                                   const interrupt_hook& interrupt = no_interrupt);
// 3. compress_variable_entries: writes each entry's global stratum and its
//    count of rows, strata increasing within each group: the entries that
//    bucket_variables_by_group and steps 2 and 3 above give for the rows.
void compress_variable_entries(const int* const* stratum,
                               std::size_t n_variables,
                               const std::size_t* variable_first,
                               const int* group, std::size_t n,
                               const row_id_bases& base,
                               std::size_t n_groups, std::size_t* first,
                               int* bucket, const std::size_t* entry_first,
                               int* entry_stratum, double* entry_count,
                               const interrupt_hook& interrupt = no_interrupt);

// Sum of each stratum's counts over all groups (whole numbers, exact below
// 2^53).
void stratum_totals(const group_counts& groups, double* totals);

// Per group: its number of observations (its counts in variable 0), and the
// residual sum of squares of its counts about the counts one fold is expected
// to hold (totals / K), the sum running over every stratum of every variable
// in increasing order. Each variable's counts sum to the group's size, so
// each variable's squares are on one scale and count alike.
// The work grows with the entries: the sum runs term by term, bit for bit
// the group statistics routine's, while that costs at most exact_work_limit
// terms over all groups (rss_exact_work_limit() by default: a multiple of
// the entries); above it each group's sum is formed from its own entries,
// equal up to rounding. Polls the hook; an interrupt leaves size and rss
// partly written.
std::size_t rss_exact_work_limit(const group_counts& groups);
void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    const interrupt_hook& interrupt = no_interrupt);
void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    std::size_t exact_work_limit,
                    const interrupt_hook& interrupt = no_interrupt);

// The choice above in two steps, for callers that compute the statistics of
// stand-ins for the groups (one group of each kind, group_kinds.h) in the
// form the groups themselves would get: the form exact_work_limit allows
// for groups, then the statistics of any groups in that form.
enum rss_form { RSS_TERM_BY_TERM, RSS_FROM_ENTRIES };
rss_form rss_form_for(const group_counts& groups, std::size_t exact_work_limit,
                      const interrupt_hook& interrupt = no_interrupt);
void group_size_rss_in_form(const group_counts& groups, const double* totals,
                            int n_folds, double* size, double* rss, rss_form form,
                            const interrupt_hook& interrupt = no_interrupt);

// The default placement order: decreasing size, then decreasing rss, then
// increasing group id.
// Polls the hook; an interrupt leaves order partly written.
void default_placement_order(const double* size, const double* rss,
                             std::size_t n_groups, int* order,
                             const interrupt_hook& interrupt = no_interrupt);

// The groups in decreasing spread of their counts over all strata (the
// population standard deviation, strata the group lacks counting as zeros,
// formed as numpy forms it), ties in increasing id: the order in which
// scikit-learn's StratifiedGroupKFold places groups. Work in proportion to
// groups x strata; polls the hook.
void spread_placement_order(const group_counts& groups, int* order,
                            const interrupt_hook& interrupt = no_interrupt);

// Places the groups one by one in the given order, each whole into the fold
// that the rule scores best; writes each group's fold (0..K-1).
//   "balance": the fold that minimises the balance criterion: per variable,
//     the mean over its strata of the standard deviation, across folds, of
//     the stratum's shares; the mean of that over the variables. Near ties
//     (0.001) go to the fold holding fewer observations.
//   "greedy": the fold whose counts overlap least with the group's, summed
//     over every variable's strata; ties go to the fold that would least
//     exceed the expected counts, summed likewise. Each variable's counts
//     sum to the number of observations, so the variables count alike.
// n_folds >= 1. Polls the hook (interrupt_hook.h); an interrupt leaves the
// groups not yet placed unwritten.
void place_groups(const group_counts& groups, const double* totals,
                  const int* order, int n_folds, placement_rule rule,
                  int* group_fold,
                  const interrupt_hook& interrupt = no_interrupt);

#endif
