// What a kernel call ends in, the outcome that the input rules predict for
// it, and the failure report of the harness.
//
// A kernel returns a status code, or an Armadillo exception leaves it: a
// logic_error when K < 0 makes a table size too large, an out_of_range when
// K = 0 leaves no fold column for the first unit. Any other exception, or any
// exception for K > 0, is a finding.
#ifndef QUORVEL_FUZZ_OUTCOME_H
#define QUORVEL_FUZZ_OUTCOME_H

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include "fold_kernels.h"
#include "fuzz_input.h"

// Reports a broken invariant and aborts, which libFuzzer records as a crash
// with the input that caused it.
#define FUZZ_REQUIRE(condition, what)                                        \
    do {                                                                     \
        if (!(condition)) {                                                  \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, \
                         __LINE__, what);                                    \
            std::abort();                                                    \
        }                                                                    \
    } while (0)

enum outcome_kind { ENDS_IN_STATUS, ENDS_IN_SIZE_ERROR, ENDS_IN_BOUNDS_ERROR };

struct outcome {
    outcome_kind kind;
    int status;  // for ENDS_IN_STATUS

    bool operator==(const outcome& other) const {
        return kind == other.kind && (kind != ENDS_IN_STATUS || status == other.status);
    }
};

inline outcome status_outcome(int status) { return {ENDS_IN_STATUS, status}; }

// Runs one kernel call; an exception other than the two Armadillo ones, or
// one with an unexpected text, is a finding.
template <class Call>
outcome run_kernel(Call call) {
    try {
        return status_outcome(call());
    } catch (const std::out_of_range& e) {
        FUZZ_REQUIRE(std::strcmp(e.what(), "Mat::col(): index out of bounds") == 0,
                     "out_of_range with an unexpected text");
        return {ENDS_IN_BOUNDS_ERROR, 0};
    } catch (const std::logic_error& e) {
        FUZZ_REQUIRE(std::strstr(e.what(), "requested size is too large") != nullptr,
                     "logic_error with an unexpected text");
        return {ENDS_IN_SIZE_ERROR, 0};
    }
}

// The status of the validation pass of the kernels that take input sorted by
// group id: at each observation the order of the group ids, then the stratum.
inline int sorted_validation_status(const fuzz_case& c) {
    for (int i = 0; i < c.n; ++i) {
        if (i > 0 && c.group[i] < c.group[i - 1]) return STATUS_GROUP_DECREASING;
        if (c.strata[i] < 0) return STATUS_NEGATIVE_STRATUM;
        if (c.strata[i] == INT_MAX) return STATUS_STRATUM_TOO_LARGE;
    }
    return STATUS_OK;
}

// The validation pass of the dense kernel, which takes group ids as indices.
inline int dense_validation_status(const fuzz_case& c) {
    for (int i = 0; i < c.n; ++i) {
        if (c.strata[i] < 0) return STATUS_NEGATIVE_STRATUM;
        if (c.group[i] < 0) return STATUS_NEGATIVE_GROUP;
        if (c.strata[i] == INT_MAX) return STATUS_STRATUM_TOO_LARGE;
        if (c.group[i] == INT_MAX) return STATUS_GROUP_TOO_LARGE;
    }
    return STATUS_OK;
}

// Whether every id from 0 to the largest occurs (never for an empty input).
inline bool all_present(const std::vector<int>& ids, int n) {
    if (n <= 0) return false;
    int largest = 0;
    for (int i = 0; i < n; ++i) largest = ids[i] > largest ? ids[i] : largest;
    std::vector<char> seen(static_cast<std::size_t>(largest) + 1, 0);
    for (int i = 0; i < n; ++i) seen[ids[i]] = 1;
    for (char s : seen) {
        if (!s) return false;
    }
    return true;
}

inline int largest_id(const std::vector<int>& ids, int n) {
    int largest = 0;
    for (int i = 0; i < n; ++i) largest = ids[i] > largest ? ids[i] : largest;
    return largest;
}

// Greedy RSS and limited-memory kernels: validation, then the tables (refused
// for K < 0), then the presence of every stratum, then placement (no fold
// column for K = 0).
inline outcome expected_sorted_outcome(const fuzz_case& c) {
    const int status = sorted_validation_status(c);
    if (status != STATUS_OK) return status_outcome(status);
    if (c.n_folds < 0) return {ENDS_IN_SIZE_ERROR, 0};
    if (!all_present(c.strata, c.n)) return status_outcome(STATUS_MISSING_STRATUM);
    if (c.n_folds == 0) return {ENDS_IN_BOUNDS_ERROR, 0};
    return status_outcome(STATUS_OK);
}

// The statistics kernel uses K only as a divisor.
inline outcome expected_stats_outcome(const fuzz_case& c) {
    const int status = sorted_validation_status(c);
    if (status != STATUS_OK) return status_outcome(status);
    if (!all_present(c.strata, c.n)) return status_outcome(STATUS_MISSING_STRATUM);
    return status_outcome(STATUS_OK);
}

// The dense kernel tests the groups before the strata.
inline outcome expected_dense_outcome(const fuzz_case& c) {
    const int status = dense_validation_status(c);
    if (status != STATUS_OK) return status_outcome(status);
    if (c.n_folds < 0) return {ENDS_IN_SIZE_ERROR, 0};
    if (!all_present(c.group, c.n)) return status_outcome(STATUS_MISSING_GROUP);
    if (!all_present(c.strata, c.n)) return status_outcome(STATUS_MISSING_STRATUM);
    if (c.n_folds == 0) return {ENDS_IN_BOUNDS_ERROR, 0};
    return status_outcome(STATUS_OK);
}

#endif
