// The hook for the checks of the group-level engine (src/group_engine.h),
// which places groups from their sparse stratum counts and must give the
// folds of the kernels that it replaces. run_fuzz.sh compiles
// fuzz_group_engine.cpp and defines QUORVEL_FUZZ_GROUP_ENGINE once the
// package sources implement the engine; until then the hook does nothing.
#ifndef QUORVEL_FUZZ_ENGINE_HOOK_H
#define QUORVEL_FUZZ_ENGINE_HOOK_H

#include <vector>
#include "fuzz_input.h"

// c: a valid input (strata 0..S-1 all present, group ids 0..G-1 non-decreasing,
// K >= 1); dense_fold and rss_fold: the folds that the dense std-balance and
// the greedy RSS kernels give it, placing the groups in the order of their ids.
#ifdef QUORVEL_FUZZ_GROUP_ENGINE
void check_group_engine(const fuzz_case& c, const std::vector<int>& dense_fold,
                        const std::vector<int>& rss_fold);
#else
inline void check_group_engine(const fuzz_case&, const std::vector<int>&,
                               const std::vector<int>&) {}
#endif

#endif
