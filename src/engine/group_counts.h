// Each group's stratum counts: both placement rules look at a group only
// through them, so every entry (rows in memory, counts aggregated in a
// database) reduces its data to these counts and places the groups from
// them (build_group_counts.h builds them).
//
// Plain arrays. Groups, strata and folds are 0-based.
#ifndef QUORVEL_GROUP_COUNTS_H
#define QUORVEL_GROUP_COUNTS_H

#include <cstddef>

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

#endif
