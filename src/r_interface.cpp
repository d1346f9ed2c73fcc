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
#include <initializer_list>
#include "fold_kernels.h"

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

static const R_CallMethodDef call_routines[] = {
    {"_quorvel_stratified_group_cv_Velkora_interface",
     (DL_FUNC)&_quorvel_stratified_group_cv_Velkora_interface, 3},
    {"_quorvel_stratified_group_cv_VelkoraLimitedMemory_interface",
     (DL_FUNC)&_quorvel_stratified_group_cv_VelkoraLimitedMemory_interface, 3},
    {"_quorvel_stratified_group_cv_RSS_interface",
     (DL_FUNC)&_quorvel_stratified_group_cv_RSS_interface, 3},
    {"_quorvel_set_RSS_stats_interface",
     (DL_FUNC)&_quorvel_set_RSS_stats_interface, 8},
    {NULL, NULL, 0}};

RcppExport void R_init_quorvel(DllInfo* dll) {
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
