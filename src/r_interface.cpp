// The library's R side: registration, the .Call routines and the typed
// interface functions that run the kernels on R vectors.
//
// The .Call routines follow the form of Rcpp's export wrappers: BEGIN_RCPP
// looks up R's `stop` once, the random-number scope is opened, the arguments
// are converted in each routine's own order (the first failure decides the
// error), and END_RCPP turns every exception into an R error condition.
// Conversions are written as statements, one per argument, because the order
// in which a compiler evaluates function arguments is unspecified.
#include <Rcpp.h>
#include <R_ext/Rdynload.h>
#include <climits>
#include <memory>
#include <cmath>
#include <string>
#include <vector>
#include <initializer_list>
#include "fold_kernels.h"
#include "group_engine.h"
#include "recode_labels.h"
#include "refine_folds.h"

namespace {

// Raises the message of status if it is one of the codes the kernel returns.
void stop_on_status(int status, std::initializer_list<int> kernel_codes) {
    for (int code : kernel_codes) {
        if (status == code) Rcpp::stop(fold_status_message(code));
    }
}

// The kernels count observations in a 32-bit int.
int observation_count(SEXP strata) {
    const R_xlen_t n = Rf_xlength(strata);
    if (n > INT_MAX) {
        Rcpp::stop("strata must have at most 2147483647 elements");
    }
    return static_cast<int>(n);
}

// The kernels read and write n elements of every array they are given.
void require_length(SEXP x, int n, const char* name) {
    if (Rf_xlength(x) < n) {
        Rcpp::stop("%s must have at least as many elements as strata (%d), not %d",
                   name, n, static_cast<int>(Rf_xlength(x)));
    }
}

typedef int (*assignment_kernel)(const int*, const int*, int, int, int*);

Rcpp::IntegerVector run_assignment(assignment_kernel kernel,
                                   Rcpp::IntegerVector strata,
                                   Rcpp::IntegerVector group, int n_folds,
                                   std::initializer_list<int> kernel_codes) {
    const int n = observation_count(strata);
    require_length(group, n, "group");
    Rcpp::IntegerVector fold(n);  // zero-filled
    const int status =
        kernel(strata.begin(), group.begin(), n, n_folds, fold.begin());
    stop_on_status(status, kernel_codes);
    return fold;
}

}  // namespace

// Typed interface functions.

Rcpp::IntegerVector stratified_group_cv_Velkora_interface(
    Rcpp::IntegerVector strata, Rcpp::IntegerVector group, int n_folds) {
    return run_assignment(stratified_group_cv_Velkora, strata, group, n_folds,
                          {STATUS_NEGATIVE_STRATUM, STATUS_NEGATIVE_GROUP,
                           STATUS_STRATUM_TOO_LARGE, STATUS_GROUP_TOO_LARGE,
                           STATUS_MISSING_STRATUM, STATUS_MISSING_GROUP});
}

Rcpp::IntegerVector stratified_group_cv_VelkoraLimitedMemory_interface(
    Rcpp::IntegerVector strata, Rcpp::IntegerVector group, int n_folds) {
    return run_assignment(stratified_group_cv_VelkoraLimitedMemory, strata,
                          group, n_folds,
                          {STATUS_NEGATIVE_STRATUM, STATUS_STRATUM_TOO_LARGE,
                           STATUS_GROUP_DECREASING, STATUS_MISSING_STRATUM});
}

Rcpp::IntegerVector stratified_group_cv_RSS_interface(Rcpp::IntegerVector strata,
                                                      Rcpp::IntegerVector group,
                                                      int n_folds) {
    return run_assignment(stratified_group_cv_RSS, strata, group, n_folds,
                          {STATUS_NEGATIVE_STRATUM, STATUS_STRATUM_TOO_LARGE,
                           STATUS_GROUP_DECREASING, STATUS_MISSING_STRATUM});
}

// The kernel writes straight into the four double vectors; an output given
// as another type was converted to a temporary that the caller never sees.
void set_RSS_stats_interface(Rcpp::IntegerVector strata,
                             Rcpp::IntegerVector group,
                             Rcpp::IntegerVector order_key, int n_folds,
                             Rcpp::NumericVector rss,
                             Rcpp::NumericVector neg_size,
                             Rcpp::NumericVector neg_dot,
                             Rcpp::NumericVector min_key) {
    const int n = observation_count(strata);
    require_length(group, n, "group");
    require_length(order_key, n, "order_key");
    require_length(rss, n, "rss");
    require_length(neg_size, n, "neg_size");
    require_length(neg_dot, n, "neg_dot");
    require_length(min_key, n, "min_key");
    const int status = set_RSS_stats(strata.begin(), group.begin(),
                                     order_key.begin(), n, n_folds, rss.begin(),
                                     neg_size.begin(), neg_dot.begin(),
                                     min_key.begin());
    stop_on_status(status, {STATUS_NEGATIVE_STRATUM, STATUS_STRATUM_TOO_LARGE,
                            STATUS_GROUP_DECREASING, STATUS_MISSING_STRATUM});
}

// .Call routines.

RcppExport SEXP _quorvel_stratified_group_cv_Velkora_interface(
    SEXP strataSEXP, SEXP groupSEXP, SEXP n_foldsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::IntegerVector strata(strataSEXP);
    Rcpp::IntegerVector group(groupSEXP);
    const int n_folds = Rcpp::as<int>(n_foldsSEXP);
    rcpp_result_gen = Rcpp::wrap(
        stratified_group_cv_Velkora_interface(strata, group, n_folds));
    return rcpp_result_gen;
END_RCPP
}

// Converts its arguments last to first.
RcppExport SEXP _quorvel_stratified_group_cv_VelkoraLimitedMemory_interface(
    SEXP strataSEXP, SEXP groupSEXP, SEXP n_foldsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    const int n_folds = Rcpp::as<int>(n_foldsSEXP);
    Rcpp::IntegerVector group(groupSEXP);
    Rcpp::IntegerVector strata(strataSEXP);
    rcpp_result_gen = Rcpp::wrap(stratified_group_cv_VelkoraLimitedMemory_interface(
        strata, group, n_folds));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorvel_stratified_group_cv_RSS_interface(SEXP strataSEXP,
                                                           SEXP groupSEXP,
                                                           SEXP n_foldsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::IntegerVector strata(strataSEXP);
    Rcpp::IntegerVector group(groupSEXP);
    const int n_folds = Rcpp::as<int>(n_foldsSEXP);
    rcpp_result_gen =
        Rcpp::wrap(stratified_group_cv_RSS_interface(strata, group, n_folds));
    return rcpp_result_gen;
END_RCPP
}

// Converts the inputs in order, then the four outputs last to first, and
// returns NULL: the results are in the caller's vectors.
RcppExport SEXP _quorvel_set_RSS_stats_interface(
    SEXP strataSEXP, SEXP groupSEXP, SEXP order_keySEXP, SEXP n_foldsSEXP,
    SEXP rssSEXP, SEXP neg_sizeSEXP, SEXP neg_dotSEXP, SEXP min_keySEXP) {
BEGIN_RCPP
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::IntegerVector strata(strataSEXP);
    Rcpp::IntegerVector group(groupSEXP);
    Rcpp::IntegerVector order_key(order_keySEXP);
    const int n_folds = Rcpp::as<int>(n_foldsSEXP);
    Rcpp::NumericVector min_key(min_keySEXP);
    Rcpp::NumericVector neg_dot(neg_dotSEXP);
    Rcpp::NumericVector neg_size(neg_sizeSEXP);
    Rcpp::NumericVector rss(rssSEXP);
    set_RSS_stats_interface(strata, group, order_key, n_folds, rss, neg_size,
                            neg_dot, min_key);
    return R_NilValue;
END_RCPP
}


// The group-level engine: labels recoded in R (or here, for whole numbers),
// each group's stratum counts, the default order or the caller's, placement
// and refinement. These routines serve the package's own R code, which has
// checked the labels; they still refuse ids out of range, so no call can
// reach memory outside the arrays.

namespace {

std::size_t count_argument(SEXP x, const char* name) {
    const double value = Rcpp::as<double>(x);
    if (!(value >= 1.0 && value <= static_cast<double>(INT_MAX))) {
        Rcpp::stop("%s must be a whole number from 1 to 2147483647", name);
    }
    return static_cast<std::size_t>(value);
}

placement_rule rule_argument(SEXP method) {
    const std::string name = Rcpp::as<std::string>(method);
    if (name == "balance") return RULE_BALANCE;
    if (name == "greedy") return RULE_GREEDY;
    Rcpp::stop("method must be \"balance\" or \"greedy\"");
}

// The placement order, 0-based: the caller's permutation of the 1-based
// group ids, or the default order when it is NULL.
std::vector<int> placement_order(SEXP placement, const group_counts& groups,
                                 const double* totals, int n_folds) {
    const std::size_t n_groups = groups.n_groups;
    std::vector<int> order(n_groups);
    if (Rf_isNull(placement)) {
        std::vector<double> size(n_groups);
        std::vector<double> rss(n_groups);
        group_size_rss(groups, totals, n_folds, size.data(), rss.data());
        default_placement_order(size.data(), rss.data(), n_groups,
                                order.data());
        return order;
    }
    if (TYPEOF(placement) != INTSXP ||
        static_cast<std::size_t>(Rf_xlength(placement)) != n_groups) {
        Rcpp::stop("placement must be an integer permutation of the group ids");
    }
    const int* given = INTEGER(placement);
    std::vector<char> seen(n_groups, 0);
    for (std::size_t i = 0; i < n_groups; ++i) {
        const int g = given[i] - 1;
        if (g < 0 || static_cast<std::size_t>(g) >= n_groups || seen[g]) {
            Rcpp::stop("placement must be an integer permutation of the group ids");
        }
        seen[g] = 1;
        order[i] = g;
    }
    return order;
}

// Every group holds at least one observation and every stratum occurs.
void require_nonempty(const group_counts& groups, const double* totals) {
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        if (groups.first[g + 1] == groups.first[g]) {
            Rcpp::stop("every group id from 1 to n_groups must occur");
        }
    }
    for (std::size_t s = 0; s < groups.n_strata; ++s) {
        if (!(totals[s] > 0.0)) {
            Rcpp::stop("every stratum id from 1 to n_strata must occur");
        }
    }
}

// Places the groups and returns each group's fold, 0-based.
std::vector<int> engine_group_folds(const group_counts& groups, int n_folds,
                                    SEXP method, SEXP placement, bool refine) {
    const placement_rule rule = rule_argument(method);
    std::vector<double> totals(groups.n_strata);
    stratum_totals(groups, totals.data());
    require_nonempty(groups, totals.data());
    const std::vector<int> order =
        placement_order(placement, groups, totals.data(), n_folds);
    std::vector<int> group_fold(groups.n_groups, 0);
    place_groups(groups, totals.data(), order.data(), n_folds, rule,
                 group_fold.data());
    if (refine) {
        refine_folds(groups, totals.data(), n_folds,
                     refine_limits_for(groups, n_folds, rule), group_fold.data());
    }
    return group_fold;
}

// Compresses bucketed entries (see bucket_by_group) in place and returns the
// summed count of each compressed entry.
std::unique_ptr<double[]> compress_buckets(std::size_t* first, int* bucket,
                                           const double* bucket_weight,
                                           std::size_t n_groups,
                                           std::size_t n_strata) {
    const std::size_t entries =
        count_group_entries(first, bucket, n_groups, n_strata);
    std::unique_ptr<double[]> count(new double[entries]);
    compress_group_entries(first, bucket, bucket_weight, n_groups, n_strata,
                           count.get());
    return count;
}

int fold_count_argument(SEXP k) {
    const int n_folds = Rcpp::as<int>(k);
    if (n_folds < 1) Rcpp::stop("k must be at least 1");
    return n_folds;
}

}  // namespace

// Folds of rows: s and g are 1-based stratum and group ids per row.
RcppExport SEXP _quorvel_engine_row_folds(SEXP s, SEXP g, SEXP n_strataSEXP,
                                          SEXP n_groupsSEXP, SEXP kSEXP,
                                          SEXP methodSEXP, SEXP placementSEXP,
                                          SEXP refineSEXP) {
BEGIN_RCPP
    const std::size_t n_strata = count_argument(n_strataSEXP, "n_strata");
    const std::size_t n_groups = count_argument(n_groupsSEXP, "n_groups");
    const int n_folds = fold_count_argument(kSEXP);
    const bool refine = Rcpp::as<bool>(refineSEXP);
    if (TYPEOF(s) != INTSXP || TYPEOF(g) != INTSXP ||
        Rf_xlength(s) != Rf_xlength(g)) {
        Rcpp::stop("s and g must be integer vectors of one length");
    }
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(s));
    const int* group = INTEGER(g);

    // The result vector first holds each group's strata (the bucket), then,
    // once the groups are placed, the folds: one row-length array for both.
    SEXP folds = PROTECT(Rf_allocVector(INTSXP, Rf_xlength(s)));
    int* bucket = INTEGER(folds);
    std::vector<int> group_fold;
    {
        std::vector<std::size_t> first(n_groups + 1);
        if (!bucket_by_group(INTEGER(s), group, nullptr, n, 1, n_groups,
                             n_strata, first.data(), bucket, nullptr)) {
            Rcpp::stop("s and g must hold ids from 1 to n_strata and n_groups");
        }
        const std::unique_ptr<double[]> count = compress_buckets(
            first.data(), bucket, nullptr, n_groups, n_strata);
        const group_counts groups = {n_groups, n_strata, first.data(), bucket,
                                     count.get()};
        group_fold = engine_group_folds(groups, n_folds, methodSEXP,
                                        placementSEXP, refine);
    }
    for (std::size_t i = 0; i < n; ++i) bucket[i] = group_fold[group[i] - 1] + 1;
    UNPROTECT(1);
    return folds;
END_RCPP
}

// Folds of groups given by their stratum counts: one entry per group and
// stratum (1-based ids), in any order; entries of one cell are summed.
RcppExport SEXP _quorvel_engine_count_folds(SEXP groupSEXP, SEXP stratumSEXP,
                                            SEXP countSEXP, SEXP n_groupsSEXP,
                                            SEXP n_strataSEXP, SEXP kSEXP,
                                            SEXP methodSEXP,
                                            SEXP placementSEXP,
                                            SEXP refineSEXP) {
BEGIN_RCPP
    const std::size_t n_groups = count_argument(n_groupsSEXP, "n_groups");
    const std::size_t n_strata = count_argument(n_strataSEXP, "n_strata");
    const int n_folds = fold_count_argument(kSEXP);
    const bool refine = Rcpp::as<bool>(refineSEXP);
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(groupSEXP));
    if (TYPEOF(groupSEXP) != INTSXP || TYPEOF(stratumSEXP) != INTSXP ||
        TYPEOF(countSEXP) != REALSXP ||
        static_cast<std::size_t>(Rf_xlength(stratumSEXP)) != n ||
        static_cast<std::size_t>(Rf_xlength(countSEXP)) != n) {
        Rcpp::stop("group, stratum (integer) and count (double) must be vectors of one length");
    }
    const double* weight = REAL(countSEXP);
    for (std::size_t i = 0; i < n; ++i) {
        if (!(weight[i] > 0.0 && weight[i] == std::floor(weight[i]) &&
              weight[i] <= 9007199254740992.0)) {
            Rcpp::stop("count must hold positive whole numbers up to 2^53");
        }
    }

    std::vector<std::size_t> first(n_groups + 1);
    std::vector<int> bucket(n);
    std::vector<double> bucket_weight(n);
    if (!bucket_by_group(INTEGER(stratumSEXP), INTEGER(groupSEXP), weight, n,
                         1, n_groups, n_strata, first.data(), bucket.data(),
                         bucket_weight.data())) {
        Rcpp::stop("group and stratum must hold ids from 1 to n_groups and n_strata");
    }
    const std::unique_ptr<double[]> count = compress_buckets(
        first.data(), bucket.data(), bucket_weight.data(), n_groups, n_strata);
    const group_counts groups = {n_groups, n_strata, first.data(),
                                 bucket.data(), count.get()};
    const std::vector<int> group_fold =
        engine_group_folds(groups, n_folds, methodSEXP, placementSEXP, refine);

    Rcpp::IntegerVector folds(static_cast<R_xlen_t>(n_groups));
    for (std::size_t i = 0; i < n_groups; ++i) folds[i] = group_fold[i] + 1;
    return folds;
END_RCPP
}

// Dense ids of whole-number labels (integer or double) by counting, or NULL
// when they are not whole numbers within a range of at most max_span values.
// Returns list(id, labels); an integer vector that already holds every id
// from 1 to its maximum is returned as its own ids, without a copy.
RcppExport SEXP _quorvel_recode_whole_numbers(SEXP x, SEXP max_spanSEXP) {
BEGIN_RCPP
    const double max_span_value = Rcpp::as<double>(max_spanSEXP);
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(x));
    if (!(max_span_value >= 1.0) || n == 0 ||
        (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP)) {
        return R_NilValue;
    }
    const std::size_t max_span = static_cast<std::size_t>(max_span_value);
    const bool is_int = TYPEOF(x) == INTSXP;
    const whole_number_range range =
        is_int ? scan_whole_numbers(INTEGER(x), n, max_span)
               : scan_whole_numbers(REAL(x), n, max_span);
    if (!range.usable) return R_NilValue;
    std::vector<int> rank;
    const std::size_t distinct =
        is_int ? rank_whole_numbers(INTEGER(x), n, range, rank)
               : rank_whole_numbers(REAL(x), n, range, rank);

    SEXP labels = PROTECT(Rf_allocVector(is_int ? INTSXP : REALSXP,
                                         static_cast<R_xlen_t>(distinct)));
    for (std::size_t v = 0, j = 0; v < range.span; ++v) {
        if (rank[v] == 0) continue;
        const double value = range.low + static_cast<double>(v);
        if (is_int) {
            INTEGER(labels)[j++] = static_cast<int>(value);
        } else {
            REAL(labels)[j++] = value;
        }
    }
    SEXP id;
    if (is_int && range.low == 1.0 && distinct == range.span) {
        id = x;
    } else {
        id = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n));
    }
    PROTECT(id);
    if (id != x) {
        int* out = INTEGER(id);
        if (is_int) {
            const int* in = INTEGER(x);
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = rank[static_cast<std::size_t>(in[i] - range.low)];
            }
        } else {
            const double* in = REAL(x);
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = rank[static_cast<std::size_t>(in[i] - range.low)];
            }
        }
    }
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(result, 0, id);
    SET_VECTOR_ELT(result, 1, labels);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(names, 0, Rf_mkChar("id"));
    SET_STRING_ELT(names, 1, Rf_mkChar("labels"));
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(4);
    return result;
END_RCPP
}

static const R_CallMethodDef call_routines[] = {
    {"_quorvel_stratified_group_cv_Velkora_interface",
     (DL_FUNC)&_quorvel_stratified_group_cv_Velkora_interface, 3},
    {"_quorvel_stratified_group_cv_VelkoraLimitedMemory_interface",
     (DL_FUNC)&_quorvel_stratified_group_cv_VelkoraLimitedMemory_interface, 3},
    {"_quorvel_stratified_group_cv_RSS_interface",
     (DL_FUNC)&_quorvel_stratified_group_cv_RSS_interface, 3},
    {"_quorvel_set_RSS_stats_interface",
     (DL_FUNC)&_quorvel_set_RSS_stats_interface, 8},
    {"_quorvel_engine_row_folds", (DL_FUNC)&_quorvel_engine_row_folds, 8},
    {"_quorvel_engine_count_folds", (DL_FUNC)&_quorvel_engine_count_folds, 9},
    {"_quorvel_recode_whole_numbers", (DL_FUNC)&_quorvel_recode_whole_numbers,
     2},
    {NULL, NULL, 0}};

RcppExport void R_init_quorvel(DllInfo* dll) {
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
