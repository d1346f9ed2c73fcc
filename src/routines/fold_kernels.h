// Fold-assignment kernels and their status codes.
//
// The kernels take plain arrays of n observations, validate them, count
// strata and return a status code; they never throw for bad input. The only
// exceptions that leave a kernel come from Armadillo's size and bounds checks
// (a number of folds K <= 0) and from memory exhaustion.
#ifndef QUORVEL_FOLD_KERNELS_H
#define QUORVEL_FOLD_KERNELS_H

// Status codes returned by the kernels.
enum fold_status {
    STATUS_OK = 0,
    STATUS_NEGATIVE_STRATUM = 11,
    STATUS_NEGATIVE_GROUP = 12,
    // An id of INT_MAX would make the count S (or G) overflow a 32-bit int.
    STATUS_STRATUM_TOO_LARGE = 13,
    STATUS_GROUP_TOO_LARGE = 14,
    STATUS_MISSING_STRATUM = 21,
    STATUS_MISSING_GROUP = 22,
    STATUS_GROUP_DECREASING = 31
};

// The message that the R boundary raises for a status code; null for 0 and
// for values that are not status codes.
inline const char* fold_status_message(int status) {
    switch (status) {
    case STATUS_NEGATIVE_STRATUM: return "strata must be non-negative";
    case STATUS_NEGATIVE_GROUP: return "groups must be non-negative";
    case STATUS_STRATUM_TOO_LARGE: return "strata must be smaller than 2147483647";
    case STATUS_GROUP_TOO_LARGE: return "groups must be smaller than 2147483647";
    case STATUS_MISSING_STRATUM: return "need at least one of each stratum from zero to max";
    case STATUS_MISSING_GROUP: return "need at least one of each group from zero to max";
    case STATUS_GROUP_DECREASING: return "group must be non-decreasing";
    default: return nullptr;
    }
}

// Greedy assignment of group runs (input sorted by group id) to the fold whose
// stratum counts overlap least with the run's. Returns 0, 31, 11, 13 or 21.
int stratified_group_cv_RSS(const int* strata, const int* group, int n,
                            int n_folds, int* fold);

// Per group run (input sorted by group id): residual sum of squares about the
// expected counts, negated size, negated overlap with the expected counts and
// smallest order key, written at every position of the run.
// Returns 0, 31, 11, 13 or 21.
int set_RSS_stats(const int* strata, const int* group, const int* order_key,
                  int n, int n_folds, double* rss, double* neg_size,
                  double* neg_dot, double* min_key);

// Std-balance assignment of the dense group ids 0..G-1, in any order.
// Returns 0, 11, 12, 13, 14, 22 or 21.
int stratified_group_cv_Velkora(const int* strata, const int* group, int n,
                                int n_folds, int* fold);

// Std-balance assignment of group runs (input sorted by group id) with no
// storage that grows with the number of groups. Returns 0, 31, 11, 13 or 21.
int stratified_group_cv_VelkoraLimitedMemory(const int* strata,
                                             const int* group, int n,
                                             int n_folds, int* fold);

#endif
