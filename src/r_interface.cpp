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
#include "engine_error.h"
#include "fold_engine.h"
#include "quantile_cuts.h"
#include "option_limits.h"
#include "recode_labels.h"
#include "refine_folds.h"
#include "work_bounds.h"
#include "closest_fold_subset.h"
#include "fold_balance_figures.h"
#include "group_deviation.h"
#include "holdout_fraction.h"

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


// The group-level engine (fold_engine.h): labels recoded in R (or here, for
// whole numbers), folds from rows or from counts. These routines serve the
// package's own R code, which has checked the labels; the engine still
// refuses ids out of range, so no call can reach memory outside the arrays.
//
// A user's interrupt is polled from the engine's loops through a hook that
// never jumps across C++ frames: R_CheckUserInterrupt() runs inside
// R_ToplevelExec(), which catches the jump. The engine then throws, its
// frames unwind, the result vector is dropped, and END_RCPP hands the
// interrupt back to R (Rf_onintr).

namespace {

void check_user_interrupt(void*) { R_CheckUserInterrupt(); }

bool r_interrupt_pending(void*) {
    return R_ToplevelExec(check_user_interrupt, nullptr) == FALSE;
}

const interrupt_hook r_interrupt = {r_interrupt_pending, nullptr};

std::size_t count_argument(SEXP x, const char* name) {
    const double value = Rcpp::as<double>(x);
    if (!(value >= 1.0 && value <= static_cast<double>(INT_MAX))) {
        Rcpp::stop("%s must be a whole number from 1 to 2147483647", name);
    }
    return static_cast<std::size_t>(value);
}

// One number of strata per variable.
std::vector<std::size_t> strata_counts_argument(SEXP x) {
    if ((TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) || Rf_xlength(x) < 1) {
        Rcpp::stop("n_strata must hold one whole number from 1 to 2147483647 per variable");
    }
    const Rcpp::NumericVector values(x);
    std::vector<std::size_t> counts(values.size());
    for (R_xlen_t v = 0; v < values.size(); ++v) {
        if (!(values[v] >= 1.0 && values[v] <= static_cast<double>(INT_MAX))) {
            Rcpp::stop("n_strata must hold one whole number from 1 to 2147483647 per variable");
        }
        counts[v] = static_cast<std::size_t>(values[v]);
    }
    return counts;
}

placement_rule rule_argument(SEXP method) {
    placement_rule rule;
    if (placement_rule_named(Rcpp::as<std::string>(method), &rule)) return rule;
    Rcpp::stop("method must be \"balance\" or \"greedy\"");
}

int fold_count_argument(SEXP k) {
    const int n_folds = Rcpp::as<int>(k);
    if (n_folds < 1) Rcpp::stop("k must be at least 1");
    return n_folds;
}

// The caller's order of placement (1-based group ids), or null.
const int* placement_argument(SEXP placement, std::size_t n_groups) {
    if (Rf_isNull(placement)) return nullptr;
    if (TYPEOF(placement) != INTSXP ||
        static_cast<std::size_t>(Rf_xlength(placement)) != n_groups) {
        Rcpp::stop("placement must be an integer permutation of the group ids");
    }
    return INTEGER(placement);
}

// A bound on the work: option `name`, which the R code has checked ahead
// of the call, or the engine's default.
double bound_option(const char* name, double default_bound) {
    SEXP value = Rf_GetOption1(Rf_install(name));
    if ((TYPEOF(value) == REALSXP || TYPEOF(value) == INTSXP) && Rf_xlength(value) == 1) {
        const double bound = Rf_asReal(value);
        if (cost_bound_valid(bound)) return bound;
    }
    return default_bound;
}

// The stratum ids of each variable: s an integer vector (one variable) or a
// list of integer vectors, each of length n, one per number of n_strata.
std::vector<const int*> strata_argument(SEXP s, R_xlen_t n, std::size_t n_variables) {
    std::vector<const int*> strata;
    if (TYPEOF(s) == VECSXP) {
        for (R_xlen_t v = 0; v < Rf_xlength(s); ++v) {
            SEXP x = VECTOR_ELT(s, v);
            if (TYPEOF(x) != INTSXP || Rf_xlength(x) != n) {
                Rcpp::stop("s must hold integer vectors of the length of g");
            }
            strata.push_back(INTEGER(x));
        }
    } else if (TYPEOF(s) == INTSXP && Rf_xlength(s) == n) {
        strata.push_back(INTEGER(s));
    } else {
        Rcpp::stop("s and g must be integer vectors of one length");
    }
    if (strata.size() != n_variables) {
        Rcpp::stop("n_strata must hold one number per variable of s");
    }
    return strata;
}

engine_options options_argument(SEXP k, SEXP method, SEXP placement,
                                SEXP refine, SEXP size_tolerance, std::size_t n_groups) {
    engine_options options;
    options.max_table_bytes = bound_option("quorvel.max_table_bytes", default_max_table_bytes);
    options.max_steps = bound_option("quorvel.max_steps", default_max_steps);
    options.n_folds = fold_count_argument(k);
    options.rule = rule_argument(method);
    options.refine = Rcpp::as<bool>(refine);
    options.size_tolerance = Rcpp::as<double>(size_tolerance);
    options.order = placement_argument(placement, n_groups);
    options.interrupt = r_interrupt;
    options.id_base = 1;
    return options;
}

const char* const bound_names[] = {"none", "steps", "table_bytes", "refine_tables"};
const char* const cause_names[] = {"generic", "many_strata", "many_folds"};

// A cost report as an R list: exceeded ("none", "steps", "table_bytes" or
// "refine_tables"), steps, table_bytes, limit, cause ("generic",
// "many_strata" or "many_folds") and variable (from 1).
Rcpp::List cost_report_list(const cost_report& report) {
    return Rcpp::List::create(
        Rcpp::Named("exceeded") = bound_names[report.exceeded],
        Rcpp::Named("steps") = report.steps,
        Rcpp::Named("table_bytes") = report.table_bytes,
        Rcpp::Named("limit") = report.limit,
        Rcpp::Named("cause") = cause_names[report.cause],
        Rcpp::Named("variable") = static_cast<double>(report.variable) + 1);
}

// Signals an error of class "quorvel_too_costly" (after it "quorvel_error",
// as the package's own errors) with the engine's message and figures, which
// the R code words in its own terms. stop() runs under Rcpp's unwind
// protection: the engine's frames unwind, then R's jump resumes.
[[noreturn]] void stop_too_costly(const engine_error& e) {
    const engine_too_costly* costly = dynamic_cast<const engine_too_costly*>(&e);
    const cost_report none = {BOUND_NONE, 0.0, 0.0, 0.0, CAUSE_GENERIC, 0};
    Rcpp::List condition = cost_report_list(costly != nullptr ? costly->report() : none);
    condition["message"] = std::string(e.what());
    condition["call"] = R_NilValue;
    condition.attr("class") = Rcpp::CharacterVector::create(
        "quorvel_too_costly", "quorvel_error", "error", "condition");
    Rcpp::Shield<SEXP> stop_call(Rf_lang2(Rf_install("stop"), condition));
    Rcpp::Rcpp_fast_eval(stop_call, R_BaseEnv);
    Rcpp::stop(e.what());
}

// Runs an engine call and hands its errors to R by their kind: a bad
// argument as an error with the engine's message, too costly as
// stop_too_costly(), an interrupt as an interrupt.
template <class Call>
void run_engine(Call call) {
    try {
        call();
    } catch (const engine_error& e) {
        switch (e.kind()) {
        case ENGINE_INTERRUPTED:
            throw Rcpp::internal::InterruptedException();
        case ENGINE_TOO_COSTLY:
            stop_too_costly(e);
        case ENGINE_BAD_ARGUMENT:
        default:
            Rcpp::stop(e.what());
        }
    }
}

}  // namespace

// Folds of rows: s holds stratum ids per row, as an integer vector (one
// variable) or a list of integer vectors (one per variable); g the group
// ids; n_strata one number per variable. The ids are 1-based, or with
// first_id (NULL or 1 + V integers) start at the group's and each
// variable's first id: labels that fill a range pass as they are.
// size_tolerance: engine_options::size_tolerance, checked by the R code.
RcppExport SEXP _quorvel_engine_row_folds(SEXP s, SEXP g, SEXP n_strataSEXP,
                                          SEXP n_groupsSEXP, SEXP kSEXP,
                                          SEXP methodSEXP, SEXP placementSEXP,
                                          SEXP refineSEXP, SEXP size_toleranceSEXP,
                                          SEXP first_idSEXP) {
BEGIN_RCPP
    const std::vector<std::size_t> n_strata = strata_counts_argument(n_strataSEXP);
    const std::size_t n_groups = count_argument(n_groupsSEXP, "n_groups");
    const engine_options options = options_argument(
        kSEXP, methodSEXP, placementSEXP, refineSEXP, size_toleranceSEXP, n_groups);
    if (TYPEOF(g) != INTSXP) Rcpp::stop("g must be an integer vector");
    const R_xlen_t n = Rf_xlength(g);
    const std::vector<const int*> strata = strata_argument(s, n, n_strata.size());
    engine_rows rows = {static_cast<std::size_t>(n), strata.size(),
                        strata.data(), n_strata.data(), INTEGER(g), n_groups};
    if (!Rf_isNull(first_idSEXP)) {
        if (TYPEOF(first_idSEXP) != INTSXP ||
            static_cast<std::size_t>(Rf_xlength(first_idSEXP)) != strata.size() + 1) {
            Rcpp::stop("first_id must hold one integer for the groups and one per variable");
        }
        for (R_xlen_t i = 0; i < Rf_xlength(first_idSEXP); ++i) {
            if (INTEGER(first_idSEXP)[i] == NA_INTEGER) Rcpp::stop("first_id must not be NA");
        }
        rows.first_id = INTEGER(first_idSEXP);
    }
    // With one variable the result vector first holds each group's strata,
    // then the folds: one row-length array for both.
    Rcpp::IntegerVector folds(Rcpp::no_init(n));
    run_engine([&] { engine_row_folds(rows, options, folds.begin(), 1); });
    return folds;
END_RCPP
}

// Folds of groups given by their stratum counts: one entry per group and
// stratum (1-based ids; strata global over the variables, variable 1's
// first), in any order; entries of one cell are summed. n_strata: one
// number per variable.
RcppExport SEXP _quorvel_engine_count_folds(SEXP groupSEXP, SEXP stratumSEXP,
                                            SEXP countSEXP, SEXP n_groupsSEXP,
                                            SEXP n_strataSEXP, SEXP kSEXP,
                                            SEXP methodSEXP,
                                            SEXP placementSEXP,
                                            SEXP refineSEXP,
                                            SEXP size_toleranceSEXP) {
BEGIN_RCPP
    const std::size_t n_groups = count_argument(n_groupsSEXP, "n_groups");
    const std::vector<std::size_t> n_strata = strata_counts_argument(n_strataSEXP);
    const engine_options options = options_argument(
        kSEXP, methodSEXP, placementSEXP, refineSEXP, size_toleranceSEXP, n_groups);
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(groupSEXP));
    if (TYPEOF(groupSEXP) != INTSXP || TYPEOF(stratumSEXP) != INTSXP ||
        TYPEOF(countSEXP) != REALSXP ||
        static_cast<std::size_t>(Rf_xlength(stratumSEXP)) != n ||
        static_cast<std::size_t>(Rf_xlength(countSEXP)) != n) {
        Rcpp::stop("group, stratum (integer) and count (double) must be vectors of one length");
    }
    const engine_cells cells = {n, INTEGER(groupSEXP), INTEGER(stratumSEXP),
                                REAL(countSEXP), n_groups, n_strata.size(),
                                n_strata.data()};
    Rcpp::IntegerVector folds(Rcpp::no_init(static_cast<R_xlen_t>(n_groups)));
    run_engine([&] { engine_cell_folds(cells, options, folds.begin()); });
    for (R_xlen_t i = 0; i < folds.size(); ++i) folds[i] += 1;
    return folds;
END_RCPP
}

// Dense ids of whole-number labels (integer or double) by counting, or NULL
// when they are not whole numbers within a range of at most max_span values.
// Returns list(id, labels); an integer vector that already holds every id
// from 1 to its maximum is returned as its own ids, without a copy.
RcppExport SEXP _quorvel_recode_whole_numbers(SEXP x, SEXP max_spanSEXP,
                                              SEXP keep_rangeSEXP) {
BEGIN_RCPP
    const double max_span_value = Rcpp::as<double>(max_spanSEXP);
    const bool keep_range = Rcpp::as<bool>(keep_rangeSEXP);
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(x));
    if (!(max_span_value >= 1.0) || n == 0 ||
        (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP)) {
        return R_NilValue;
    }
    const std::size_t max_span = whole_number_span_bound(max_span_value);
    const bool is_int = TYPEOF(x) == INTSXP;
    whole_number_range range = {false, 0.0, 0};
    run_engine([&] {
        range = is_int ? scan_whole_numbers(INTEGER(x), n, max_span, r_interrupt)
                       : scan_whole_numbers(REAL(x), n, max_span, r_interrupt);
    });
    if (!range.usable) return R_NilValue;
    std::vector<int> rank;
    std::size_t distinct = 0;
    run_engine([&] {
        distinct = is_int ? rank_whole_numbers(INTEGER(x), n, range, rank, r_interrupt)
                          : rank_whole_numbers(REAL(x), n, range, rank, r_interrupt);
    });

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
    // Integers that fill their range are their own ids from 1, or with
    // keep_range from their smallest value: no copy.
    SEXP id;
    int first_id = 1;
    if (is_int && distinct == range.span && (range.low == 1.0 || keep_range)) {
        id = x;
        first_id = static_cast<int>(range.low);
    } else {
        id = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n));
    }
    PROTECT(id);
    if (id != x) {
        int* out = INTEGER(id);
        run_engine([&] {
            if (is_int) {
                write_whole_number_ids(INTEGER(x), n, range, rank, out, r_interrupt);
            } else {
                write_whole_number_ids(REAL(x), n, range, rank, out, r_interrupt);
            }
        });
    }
    // first_id only where the ids do not start at 1.
    const R_xlen_t parts = first_id == 1 ? 2 : 3;
    SEXP result = PROTECT(Rf_allocVector(VECSXP, parts));
    SET_VECTOR_ELT(result, 0, id);
    SET_VECTOR_ELT(result, 1, labels);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, parts));
    SET_STRING_ELT(names, 0, Rf_mkChar("id"));
    SET_STRING_ELT(names, 1, Rf_mkChar("labels"));
    if (parts == 3) {
        SET_VECTOR_ELT(result, 2, Rf_ScalarInteger(first_id));
        SET_STRING_ELT(names, 2, Rf_mkChar("first_id"));
    }
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(4);
    return result;
END_RCPP
}

// The quantile cuts of a numeric variable from its sorted distinct values
// (double) and the rows of each (double), at `bins` bins (quantile_cuts.h).
RcppExport SEXP _quorvel_quantile_cuts(SEXP distinctSEXP, SEXP weightSEXP,
                                       SEXP binsSEXP) {
BEGIN_RCPP
    const std::size_t bins = count_argument(binsSEXP, "bins");
    const std::size_t n = static_cast<std::size_t>(Rf_xlength(distinctSEXP));
    if (TYPEOF(distinctSEXP) != REALSXP || TYPEOF(weightSEXP) != REALSXP ||
        static_cast<std::size_t>(Rf_xlength(weightSEXP)) != n) {
        Rcpp::stop("distinct and weight must be double vectors of one length");
    }
    std::vector<double> cuts(bins > 0 ? bins - 1 : 0);
    std::size_t n_cuts = 0;
    run_engine([&] {
        n_cuts = quantile_cuts(REAL(distinctSEXP), REAL(weightSEXP), n, bins, cuts.data());
    });
    return Rcpp::NumericVector(cuts.begin(), cuts.begin() + n_cuts);
END_RCPP
}

// The bin (from 1) of each value of a double vector between the cuts of
// _quorvel_quantile_cuts, intervals open on the left.
RcppExport SEXP _quorvel_quantile_bins(SEXP xSEXP, SEXP cutsSEXP) {
BEGIN_RCPP
    if (TYPEOF(xSEXP) != REALSXP || TYPEOF(cutsSEXP) != REALSXP) {
        Rcpp::stop("x and cuts must be double vectors");
    }
    const R_xlen_t n = Rf_xlength(xSEXP);
    Rcpp::IntegerVector bin(Rcpp::no_init(n));
    run_engine([&] {
        quantile_bins(REAL(xSEXP), static_cast<std::size_t>(n), REAL(cutsSEXP),
                      static_cast<std::size_t>(Rf_xlength(cutsSEXP)), bin.begin());
    });
    return bin;
END_RCPP
}

// The engine's limits on the options and its default bounds:
// list(methods, min_size_tolerance, max_steps, max_table_bytes).
RcppExport SEXP _quorvel_engine_limits() {
BEGIN_RCPP
    Rcpp::CharacterVector methods(placement_method_names,
                                  placement_method_names + n_placement_methods);
    return Rcpp::List::create(Rcpp::Named("methods") = methods,
                              Rcpp::Named("min_size_tolerance") = min_size_tolerance,
                              Rcpp::Named("max_steps") = default_max_steps,
                              Rcpp::Named("max_table_bytes") = default_max_table_bytes,
                              Rcpp::Named("max_unbinned_values") =
                                  static_cast<int>(max_unbinned_values));
END_RCPP
}

// Whether a value of one option is valid: name is "method" (a string),
// "size_tolerance" or "bound" (max_steps, max_table_bytes; numbers). The R
// code has checked the value's type.
RcppExport SEXP _quorvel_option_valid(SEXP nameSEXP, SEXP valueSEXP) {
BEGIN_RCPP
    const std::string name = Rcpp::as<std::string>(nameSEXP);
    if (name == "method") {
        placement_rule rule;
        return Rf_ScalarLogical(placement_rule_named(Rcpp::as<std::string>(valueSEXP), &rule));
    }
    const double value = Rcpp::as<double>(valueSEXP);
    if (name == "size_tolerance") return Rf_ScalarLogical(size_tolerance_valid(value));
    if (name == "bound") return Rf_ScalarLogical(cost_bound_valid(value));
    Rcpp::stop("no option named %s", name);
END_RCPP
}

// Whether k folds of n_groups groups put each group in a fold of its own.
RcppExport SEXP _quorvel_one_group_per_fold(SEXP kSEXP, SEXP n_groupsSEXP) {
BEGIN_RCPP
    const double k = Rcpp::as<double>(kSEXP);
    const double n_groups = Rcpp::as<double>(n_groupsSEXP);
    return Rf_ScalarLogical(k >= 1 && k <= INT_MAX && n_groups >= 1 &&
                            one_group_per_fold(static_cast<int>(k),
                                               static_cast<std::size_t>(n_groups)));
END_RCPP
}

// More strata than this among n observations look continuous.
RcppExport SEXP _quorvel_many_strata_bound(SEXP nSEXP) {
BEGIN_RCPP
    return Rf_ScalarReal(many_strata_bound(Rcpp::as<double>(nSEXP)));
END_RCPP
}

// The cost of a placement (repeats = 1) or of `repeats` placements against
// the bounds, as cost_report_list(). n: observations; n_strata: one number
// per variable.
RcppExport SEXP _quorvel_placement_cost(SEXP nSEXP, SEXP n_groupsSEXP, SEXP n_strataSEXP,
                                        SEXP kSEXP, SEXP methodSEXP, SEXP repeatsSEXP,
                                        SEXP max_stepsSEXP, SEXP max_table_bytesSEXP) {
BEGIN_RCPP
    const double n = Rcpp::as<double>(nSEXP);
    const std::size_t n_groups = count_argument(n_groupsSEXP, "n_groups");
    const std::vector<std::size_t> n_strata = strata_counts_argument(n_strataSEXP);
    const int n_folds = fold_count_argument(kSEXP);
    const placement_rule rule = rule_argument(methodSEXP);
    const double repeats = Rcpp::as<double>(repeatsSEXP);
    const double max_steps = Rcpp::as<double>(max_stepsSEXP);
    const double max_table_bytes = Rcpp::as<double>(max_table_bytesSEXP);
    const work_size size = {n, n_groups, n_strata.size(), n_strata.data(), n_folds, rule};
    if (repeats == 1) return cost_report_list(placement_cost(size, max_steps, max_table_bytes));
    return cost_report_list(repeat_cost(size, repeats, max_steps, max_table_bytes));
END_RCPP
}

// The holdout's folds, the repeats' group deviation and the figures of
// fold_balance(): rules both packages share, computed by the engine. Their
// errors reach R by their kind, through run_engine().

namespace {

// A double vector's values as doubles, integers converted.
std::vector<double> double_values(SEXP x, const char* name) {
    if (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) {
        Rcpp::stop("%s must be a numeric vector", name);
    }
    const Rcpp::NumericVector values(x);
    return std::vector<double>(values.begin(), values.end());
}

}  // namespace

// The folds (1-based positions in sizes, increasing) whose total comes
// closest to target rows (closest_fold_subset.h).
RcppExport SEXP _quorvel_closest_fold_subset(SEXP sizesSEXP, SEXP targetSEXP,
                                             SEXP allow_allSEXP) {
BEGIN_RCPP
    const std::vector<double> sizes = double_values(sizesSEXP, "sizes");
    const double target = Rcpp::as<double>(targetSEXP);
    const bool allow_all = Rcpp::as<bool>(allow_allSEXP);
    std::vector<std::size_t> chosen;
    run_engine([&] { chosen = closest_fold_subset(sizes.data(), sizes.size(), target, allow_all); });
    Rcpp::IntegerVector folds(static_cast<R_xlen_t>(chosen.size()));
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        folds[static_cast<R_xlen_t>(i)] = static_cast<int>(chosen[i]) + 1;
    }
    return folds;
END_RCPP
}

// c(k, m): the fraction m / k of folds for a holdout of share target
// (holdout_fraction.h).
RcppExport SEXP _quorvel_holdout_fraction(SEXP targetSEXP, SEXP max_kSEXP) {
BEGIN_RCPP
    const double target = Rcpp::as<double>(targetSEXP);
    const int max_k = Rcpp::as<int>(max_kSEXP);
    holdout_fraction fraction = {0, 0};
    run_engine([&] { fraction = closest_holdout_fraction(target, max_k); });
    return Rcpp::NumericVector::create(fraction.k, fraction.m);
END_RCPP
}

// The most folds behind a holdout among n_groups groups, and whether that
// cap keeps it from a share target (holdout_fraction.h).
RcppExport SEXP _quorvel_holdout_max_parts(SEXP n_groupsSEXP) {
BEGIN_RCPP
    return Rcpp::wrap(holdout_max_parts(Rcpp::as<int>(n_groupsSEXP)));
END_RCPP
}

RcppExport SEXP _quorvel_holdout_parts_limit(SEXP targetSEXP, SEXP n_groupsSEXP) {
BEGIN_RCPP
    const double target = Rcpp::as<double>(targetSEXP);
    const int n_groups = Rcpp::as<int>(n_groupsSEXP);
    bool limit = false;
    run_engine([&] { limit = holdout_parts_limit(target, n_groups); });
    return Rcpp::wrap(limit);
END_RCPP
}

// Whether share is far from target (holdout_fraction.h).
RcppExport SEXP _quorvel_far_from_target(SEXP shareSEXP, SEXP targetSEXP) {
BEGIN_RCPP
    const double share = Rcpp::as<double>(shareSEXP);
    const double target = Rcpp::as<double>(targetSEXP);
    return Rcpp::wrap(far_from_target(share, target));
END_RCPP
}

// Each group's deviation (group_deviation.h): s a 1-based stratum id vector
// or a list of them (one per variable), n_strata one number per variable,
// g 1-based group ids.
RcppExport SEXP _quorvel_group_deviation(SEXP s, SEXP g, SEXP n_strataSEXP,
                                         SEXP n_groupsSEXP, SEXP kSEXP) {
BEGIN_RCPP
    const std::vector<std::size_t> n_strata = strata_counts_argument(n_strataSEXP);
    const std::size_t n_groups = count_argument(n_groupsSEXP, "n_groups");
    const int n_folds = fold_count_argument(kSEXP);
    if (TYPEOF(g) != INTSXP) Rcpp::stop("g must be an integer vector");
    const R_xlen_t n = Rf_xlength(g);
    const std::vector<const int*> strata = strata_argument(s, n, n_strata.size());
    Rcpp::NumericVector deviation(Rcpp::no_init(static_cast<R_xlen_t>(n_groups)));
    run_engine([&] {
        group_deviation(strata.data(), n_strata.data(), strata.size(), INTEGER(g),
                        static_cast<std::size_t>(n), n_groups, n_folds, 1, deviation.begin());
    });
    return deviation;
END_RCPP
}

// The figures of fold_balance() (fold_balance_figures.h) from counts, a
// folds x strata matrix (every variable's strata side by side), first, the
// offsets of the variables' strata (0, ..., ncol(counts)), and sizes, each
// fold's observations for the sides of a split or NULL. Returns
// list(stratum_sd, variable_criterion, criterion, variable_floor, floor).
RcppExport SEXP _quorvel_fold_balance_figures(SEXP countsSEXP, SEXP firstSEXP,
                                              SEXP sizesSEXP) {
BEGIN_RCPP
    const std::vector<double> counts = double_values(countsSEXP, "counts");
    const std::vector<double> first_values = double_values(firstSEXP, "first");
    if (!Rf_isMatrix(countsSEXP) || first_values.size() < 2) {
        Rcpp::stop("counts must be a matrix and first hold at least two offsets");
    }
    const std::size_t n_folds = static_cast<std::size_t>(Rf_nrows(countsSEXP));
    const std::size_t n_strata = static_cast<std::size_t>(Rf_ncols(countsSEXP));
    std::vector<std::size_t> first;
    for (double offset : first_values) {
        if (!(offset >= 0.0 && offset <= static_cast<double>(n_strata))) {
            Rcpp::stop("first must hold offsets from 0 to the number of strata");
        }
        first.push_back(static_cast<std::size_t>(offset));
    }
    if (first.back() != n_strata) Rcpp::stop("first must end at the number of strata");
    std::vector<double> sizes;
    if (!Rf_isNull(sizesSEXP)) {
        sizes = double_values(sizesSEXP, "sizes");
        if (sizes.size() != n_folds) Rcpp::stop("sizes must hold one size per fold");
    }
    const std::size_t n_variables = first.size() - 1;
    const fold_count_table table = {counts.data(), n_folds, first.data(), n_variables,
                                    sizes.empty() ? nullptr : sizes.data()};
    Rcpp::NumericVector stratum_sd(Rcpp::no_init(static_cast<R_xlen_t>(n_strata)));
    Rcpp::NumericVector variable_criterion(Rcpp::no_init(static_cast<R_xlen_t>(n_variables)));
    Rcpp::NumericVector variable_floor(Rcpp::no_init(static_cast<R_xlen_t>(n_variables)));
    double criterion = 0.0, lowest = 0.0;
    run_engine([&] {
        criterion = fold_balance_criterion(table, stratum_sd.begin(), variable_criterion.begin());
        lowest = fold_balance_floor(table, variable_floor.begin());
    });
    return Rcpp::List::create(Rcpp::Named("stratum_sd") = stratum_sd,
                              Rcpp::Named("variable_criterion") = variable_criterion,
                              Rcpp::Named("criterion") = criterion,
                              Rcpp::Named("variable_floor") = variable_floor,
                              Rcpp::Named("floor") = lowest);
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
    {"_quorvel_engine_row_folds", (DL_FUNC)&_quorvel_engine_row_folds, 10},
    {"_quorvel_engine_count_folds", (DL_FUNC)&_quorvel_engine_count_folds, 10},
    {"_quorvel_recode_whole_numbers", (DL_FUNC)&_quorvel_recode_whole_numbers,
     3},
    {"_quorvel_quantile_cuts", (DL_FUNC)&_quorvel_quantile_cuts, 3},
    {"_quorvel_quantile_bins", (DL_FUNC)&_quorvel_quantile_bins, 2},
    {"_quorvel_engine_limits", (DL_FUNC)&_quorvel_engine_limits, 0},
    {"_quorvel_option_valid", (DL_FUNC)&_quorvel_option_valid, 2},
    {"_quorvel_one_group_per_fold", (DL_FUNC)&_quorvel_one_group_per_fold, 2},
    {"_quorvel_many_strata_bound", (DL_FUNC)&_quorvel_many_strata_bound, 1},
    {"_quorvel_placement_cost", (DL_FUNC)&_quorvel_placement_cost, 8},
    {"_quorvel_closest_fold_subset", (DL_FUNC)&_quorvel_closest_fold_subset, 3},
    {"_quorvel_holdout_fraction", (DL_FUNC)&_quorvel_holdout_fraction, 2},
    {"_quorvel_holdout_max_parts", (DL_FUNC)&_quorvel_holdout_max_parts, 1},
    {"_quorvel_holdout_parts_limit", (DL_FUNC)&_quorvel_holdout_parts_limit, 2},
    {"_quorvel_far_from_target", (DL_FUNC)&_quorvel_far_from_target, 2},
    {"_quorvel_group_deviation", (DL_FUNC)&_quorvel_group_deviation, 5},
    {"_quorvel_fold_balance_figures", (DL_FUNC)&_quorvel_fold_balance_figures, 3},
    {NULL, NULL, 0}};

RcppExport void R_init_quorvel(DllInfo* dll) {
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
