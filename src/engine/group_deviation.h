// How far each group's stratum counts lie from the counts a fold is expected
// to hold: the key after the size in the placement order of repeated
// cross-validation, whose random parts (the order among ties, the nudges of
// the sizes) each package draws in its own language.
#ifndef QUORVEL_GROUP_DEVIATION_H
#define QUORVEL_GROUP_DEVIATION_H

#include <cstddef>

// Per group, k^2 times the squared distance of its stratum counts c from
// the counts N / k a fold is expected to hold: the sum over the strata of
// every variable of (k c - N)^2, N the stratum's total. The values are
// whole numbers computed from the counts alone, so that groups with the
// same counts tie exactly.
//
// strata[v][i]: row i's stratum in variable v, from id_base to id_base +
// n_strata[v] - 1; group[i] from id_base to id_base + n_groups - 1 (id_base
// 1 for R, 0 for Python). Writes n_groups values to deviation. Throws
// engine_input_error (engine_error.h) for an id out of range.
void group_deviation(const int* const* strata, const std::size_t* n_strata,
                     std::size_t n_variables, const int* group, std::size_t n_rows,
                     std::size_t n_groups, int n_folds, int id_base, double* deviation);

#endif
