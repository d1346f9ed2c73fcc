// Building each group's compressed counts (group_counts.h) from n entries:
// one per row, or one per aggregated group-stratum cell. count_rows() and
// count_cells() are the whole build; the steps below them serve callers
// that bucket entries themselves.
#ifndef QUORVEL_BUILD_GROUP_COUNTS_H
#define QUORVEL_BUILD_GROUP_COUNTS_H

#include <cstddef>
#include "group_counts.h"
#include "interrupt_hook.h"
#include "scratch_memory.h"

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

// Rows: per row, one stratum id of each variable and a group id.
struct row_ids {
    std::size_t n;
    std::size_t n_variables;
    const int* const* stratum;          // n_variables arrays of n ids
    const std::size_t* variable_first;  // n_variables + 1 offsets (group_counts.h)
    const int* group;                   // n ids
    std::size_t n_groups;
    row_id_bases base;
};

// The built counts, owning their arrays but the strata, which may lie in the
// caller's bucket.
struct built_counts {
    scratch_vector<std::size_t> first;  // n_groups + 1 offsets
    const int* stratum = nullptr;
    scratch_vector<int> stratum_store;  // the strata, unless in the bucket
    scratch_vector<double> count;
};

// The counts of the rows; bucket (n ints) is working storage and may end up
// holding the strata. The memory beyond the bucket grows with the entries,
// not with rows times variables: one variable whose groups times strata fit
// in n cells is counted in a dense table, other single variables bucketed by
// group, and several variables bucketed a pack at a time (as many variables
// as their strata's bits fit in an int). Returns false when an id lies
// outside its range. Polls the hook.
bool count_rows(const row_ids& rows, int* bucket, built_counts& counts,
                const interrupt_hook& interrupt = no_interrupt);

// The counts of n cells (stratum ids global over the variables, with id_base;
// count: each cell's count, cells of one group and stratum summed). Returns
// false when an id lies outside its range.
bool count_cells(const int* stratum, const int* group, const double* count,
                 std::size_t n, int id_base, std::size_t n_groups,
                 std::size_t n_strata, built_counts& counts,
                 const interrupt_hook& interrupt = no_interrupt);

// The steps of a build from a bucket, sizing every array exactly:
// 1. bucket_by_group: first (n_groups + 1) gets each group's offsets, bucket
//    (n) the strata of its entries, bucket_weight (n, or null without
//    weights) their weights. Stratum and group ids are given with an id base
//    (1 for ids that come from R); weight is the count of each entry, or
//    null for 1 each. Returns false, with bucket unwritten, when an id lies
//    outside its range (n_groups, n_strata < 2^31).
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

#endif
