// Hooks for the checks of native code that came after the kernels: the
// group-level engine (src/engine/group_placement.h), which places groups from their
// sparse stratum counts and must give the folds of the kernels that it
// replaces, with its refinement; and the recoding of whole-number labels
// (src/engine/recode_labels.h). run_fuzz.sh compiles the checks of each part, and
// defines its macro, once the package sources implement it; until then its
// hooks do nothing. Checks of further native code come in the same way.
#ifndef QUORVEL_FUZZ_HOOKS_H
#define QUORVEL_FUZZ_HOOKS_H

#include <vector>
#include "fuzz_input.h"

// check_group_engine: c is a valid input (strata 0..S-1 all present, group
// ids 0..G-1 non-decreasing, K >= 1); dense_fold and rss_fold are the folds
// that the dense std-balance and the greedy RSS kernels give it, placing the
// groups in the order of their ids. check_engine_on_any_input: any input, its
// ids taken as they come for bucketing, its bytes as group sizes for the
// default order. (fuzz_group_engine.cpp)
#ifdef QUORVEL_FUZZ_GROUP_ENGINE
void check_group_engine(const fuzz_case& c, const std::vector<int>& dense_fold,
                        const std::vector<int>& rss_fold);
void check_engine_on_any_input(const fuzz_case& c);
#else
inline void check_group_engine(const fuzz_case&, const std::vector<int>&,
                               const std::vector<int>&) {}
inline void check_engine_on_any_input(const fuzz_case&) {}
#endif

// Any input: its group ids, and doubles made from them, as labels.
// (fuzz_recode_labels.cpp)
#ifdef QUORVEL_FUZZ_RECODE
void check_recode_labels(const fuzz_case& c);
#else
inline void check_recode_labels(const fuzz_case&) {}
#endif

#endif
