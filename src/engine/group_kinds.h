// Groups with equal stratum counts are interchangeable for the balance
// criterion: moving either of two such groups, or swapping one of them with a
// third group, changes the fold counts alike. The refinement therefore tries
// each move and swap once per kind of group instead of once per group.
#ifndef QUORVEL_GROUP_KINDS_H
#define QUORVEL_GROUP_KINDS_H

#include <cstddef>
#include <vector>
#include "group_counts.h"
#include "interrupt_hook.h"
#include "scratch_memory.h"

// The distinct stratum count vectors of the groups, in compressed sparse form
// like group_counts, ordered by decreasing size, then by decreasing count in
// the first stratum where two kinds differ. In this order kinds of one size
// that differ by a unit in the last strata are neighbours.
struct group_kinds {
    std::size_t n_kinds;
    scratch_vector<std::size_t> first;  // n_kinds + 1 offsets
    scratch_vector<int> stratum;
    scratch_vector<double> count;
    scratch_vector<double> size;        // observations in a group of each kind
    scratch_vector<std::size_t> kind;   // the kind of each group
};

// size: the counts of variable 0 (the group's observations). Polls the hook.
void find_group_kinds(const group_counts& groups, group_kinds& kinds,
                      const interrupt_hook& interrupt = no_interrupt);

// The default placement order of the groups (group_orders.h: decreasing
// size, then decreasing rss, then increasing id), from their kinds: groups
// of one kind share their size and rss, so the statistics are formed once
// per kind, in the form the groups would get them, and the groups are put
// in order by one counting pass. The same order as default_placement_order()
// of group_size_rss(), with work in proportion to the kinds' entries and the
// groups. Polls the hook; an interrupt leaves order partly written.
void kind_placement_order(const group_counts& groups, const double* totals,
                          int n_folds, const group_kinds& kinds, int* order,
                          const interrupt_hook& interrupt = no_interrupt);

// The kinds of the same groups with every variable's strata pooled into
// those of one variable (group_counts with variable_first null), from the
// kinds found with the variables apart: the same kinds in the same order,
// each of n_variables times the size, as find_group_kinds finds them on the
// pooled counts (a group holds its size in every variable).
void pooled_group_kinds(const group_kinds& kinds, std::size_t n_variables,
                        group_kinds& pooled);

#endif
