#' How evenly the strata are spread over the folds
#'
#' Summarises a fold assignment: per fold the number of observations, the
#' number of groups, and the share of each stratum's total that the fold
#' holds; over all folds the criterion that method `"balance"` of
#' [stratified_group_folds()] minimises, the floor that whole counts put
#' under it, and the spread of the fold sizes.
#' When `group` is given, it also checks that no group is split across
#' folds.
#'
#' The criterion is the mean over strata of the standard deviation, across
#' folds, of the stratum's shares. It is 0 when every fold holds the same
#' share of every stratum; smaller is better.
#'
#' The floor is the criterion of the most even split that whole counts allow:
#' each stratum's total divided over the folds in counts that differ by at
#' most one, as if groups did not exist. No assignment of the observations
#' goes below it, so the gap between criterion and floor is what keeping
#' groups whole costs, plus what the placement leaves behind. The floor can be
#' out of reach: with two observations in every group, for instance, every
#' fold holds an even number of them.
#'
#' @section Several stratification variables:
#' `strata` may hold several variables: a data frame or a list of
#' equal-length vectors (each column a variable), or a logical (or 0/1)
#' matrix of labels (each column a label, whose `TRUE` and `FALSE` are its
#' two strata). Each variable gets its own table of shares, criterion and
#' floor (in `$variables`), and the overall criterion and floor are the means
#' over the variables, so that each variable weighs the same however many
#' strata it has. Numeric columns with more than five distinct values are
#' binned at their quantiles, with a message, as in the other entries.
#'
#' @section The objects of the package:
#' `folds` may also be what the package's other entries return; the strata
#' and groups are then read from the data or the task where they are
#' recorded, and `strata` and `group` may be left out:
#' \describe{
#'   \item{a list of fold id vectors}{as from [repeated_group_folds()]: one
#'     report per element, in a `"fold_balance_list"`. `strata` and `group`
#'     are vectors as for one vector of folds.}
#'   \item{an rsample `rset`}{as from [stratified_group_vfold_cv()]: its
#'     `group` and `strata` columns are read from the data. For other rsets
#'     of cross-validation folds (from [rsample::vfold_cv()],
#'     [rsample::group_vfold_cv()], ...), name the columns in `strata` and
#'     `group` where the rset does not record them. With repeats, one report
#'     per repeat, in a `"fold_balance_list"`.}
#'   \item{an rsample `rsplit`}{as from [stratified_group_initial_split()]:
#'     two folds, `training` and `testing` (`analysis` and `assessment` for
#'     other splits).}
#'   \item{a caret `train()` fit}{its resampling's held-out rows
#'     (`fit$control$indexOut`), one report per repeat for
#'     `"repeatedcv"`. The strata are the outcome unless `strata` names
#'     columns of the fit's training data or gives a value per row; caret
#'     records no groups, so give `group` as a value per row to check that
#'     the folds keep them whole.}
#'   \item{caret's row numbers per fold}{a `trainControl()` list, or its
#'     `index` (the training rows of each fold) or `indexOut` (the held-out
#'     rows) alone, as [fold_indices()] makes them. `strata` and `group` are
#'     vectors, one value per row. A list alone is read as held-out rows
#'     when its folds hold out every row once, else as training rows (with
#'     two folds both fit, and the folds' names may come swapped). Folds
#'     named `Fold1.Rep1`, `Fold2.Rep1`, ... are repeats, one report each.}
#'   \item{an mlr3 `Resampling`}{instantiated, with the `task =` it was
#'     instantiated on, or a `ResampleResult` (which holds its task): the
#'     strata are the task's columns with the role `"stratum"`, the groups
#'     those with the role `"group"`. One report per repeat as above; a
#'     resampling of one iteration (a holdout) gives the two folds
#'     `training` and `testing`.}
#' }
#' The two sides of a split differ in size, so there each share is measured
#' against the side's share of all observations rather than against 1 / k:
#' the criterion is the mean over strata of the sd across the sides of the
#' share minus that, the floor that of each stratum's total split in the
#' sides' proportions as closely as whole counts allow, and the report holds
#' the sides' shares as `target`.
#'
#' For an rset, an rsplit or a task, `strata` and `group` may be given as
#' column names of the data (or the task), or as values, one per row. The
#' folds must hold out every row exactly once (per repeat): bootstrap or
#' Monte Carlo resamples are refused.
#'
#' Numeric strata columns that an rset or an mlr3 resampling records were
#' binned, with a message, when the folds were made; `fold_balance()` bins
#' them again the same way without repeating it.
#'
#' @param folds Fold ids, one per observation: whole numbers from 1, as
#'   returned by [stratified_group_folds()], or a factor whose levels are the
#'   folds. The folds are 1 to `max(folds)` (or the factor's levels), so an
#'   empty fold among them counts too, but at most as many folds may be empty
#'   as there are observations: a larger id is refused (it is most likely not
#'   a fold id). To name more folds than that, give a factor with those
#'   levels. Or one of the package's resampling objects: see the section
#'   below.
#' @param strata The stratum of each observation: an atomic vector or a
#'   factor of the same length as `folds`, without missing values; or several
#'   stratification variables: a data frame, a list of vectors, or a logical
#'   (0/1) matrix of labels, with one row per observation. A single vector
#'   is reported under the expression given (`colon$status`), when short.
#' @param group Optional: the group of each observation. When given, an
#'   error is raised if any group lies in more than one fold, and the number
#'   of groups per fold is reported.
#' @param task For an mlr3 `Resampling`: the `Task` it was instantiated on.
#' @param ... Not used; an unknown argument is an error.
#' @param breaks The number of quantile bins for a numeric stratification
#'   variable of a data frame or list with more than five distinct values,
#'   and for a single vector of numbers not all whole with more than five
#'   distinct values, binned as [stratified_group_folds()] bins them. By
#'   default that of the
#'   rset or mlr3 resampling, else 4.
#' @return An object of class `"fold_balance"`, a list with
#'   \describe{
#'     \item{`per_fold`}{a data frame with one row per fold: `fold`,
#'       `observations`, `groups` (`NA` without `group`) and one column of
#'       shares per stratum.}
#'     \item{`counts`}{a matrix of observations, folds by strata.}
#'     \item{`shares`}{a matrix of each stratum's share of its total, folds by
#'       strata; every column sums to 1.}
#'     \item{`stratum_sd`}{the standard deviation across folds of each
#'       stratum's shares.}
#'     \item{`criterion`}{the mean of `stratum_sd`; with several variables,
#'       the mean over the variables of their criteria.}
#'     \item{`floor`}{the lowest criterion that whole counts allow: that of
#'       every stratum split over the folds in counts differing by at most
#'       one; with several variables, the mean of their floors.}
#'     \item{`variables`}{a named list with one element per stratification
#'       variable (one for a single vector of strata, named after the
#'       expression given for `strata`, or `strata`), each a list of that
#'       variable's `counts`, `shares`, `stratum_sd`, `criterion` and
#'       `floor`.}
#'     \item{`size_range`}{the smallest and largest fold size.}
#'     \item{`size_spread`}{the difference of the two, relative to the mean
#'       fold size.}
#'   }
#'   With several variables, `counts`, `shares`, `stratum_sd` and the share
#'   columns of `per_fold` hold all variables' strata side by side, named
#'   `variable=stratum`.
#'   It has `print()`, `plot()`, `as.data.frame()`, `tidy()`, `glance()` and
#'   (with ggplot2) `autoplot()` methods.
#'
#'   For a list of fold vectors, an rset with repeats or a repeated mlr3
#'   resampling: a `"fold_balance_list"`, a named list of such reports, one
#'   per repeat, whose `print()` shows the criterion of each.
#' @seealso [stratified_group_folds()], [plot.fold_balance()],
#'   [as.data.frame.fold_balance()].
#' @export
#' @examples
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' balance <- fold_balance(folds, colon$status, colon$id)
#' balance
#' balance$criterion
#' balance$floor
#'
#' # Several variables: each is reported, and each weighs the same
#' fold_balance(folds, colon[c("status", "sex", "rx")], colon$id)
#'
#' # A multi-label outcome: a 0/1 (or logical) matrix, a column per label
#' labels <- as.matrix(colon[c("obstruct", "perfor", "adhere")])
#' fold_balance(folds, labels, colon$id)$criterion
#'
#' # Repeats: one report each
#' set.seed(1)
#' repeats <- repeated_group_folds(colon$status, colon$id, k = 5, repeats = 3)
#' fold_balance(repeats, colon$status, colon$id)
#'
#' # caret's row numbers per fold, as trainControl(index = ) takes them
#' fold_balance(fold_indices(repeats), colon$status, colon$id)
#' @examplesIf requireNamespace("rsample", quietly = TRUE)
#'
#' # An rset: strata and groups are read from its data
#' rset <- stratified_group_vfold_cv(colon, group = id, strata = status, v = 5)
#' fold_balance(rset)$criterion
fold_balance <- function(folds, strata = NULL, group = NULL, ...) {
  UseMethod("fold_balance")
}

#' @rdname fold_balance
#' @export
fold_balance.default <- function(folds, strata = NULL, group = NULL, ...,
                                 breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  fold <- fold_codes(folds, call)
  variables <- fold_strata(strata, length(fold$code), "`folds`", breaks, call,
                           strata_label(substitute(strata)))
  balance_report(fold, variables, group, call)
}

#' @rdname fold_balance
#' @export
fold_balance.list <- function(folds, strata = NULL, group = NULL, ...,
                              breaks = NULL) {
  call <- generic_call(sys.call())
  check_no_dots(..., call = call)
  label <- strata_label(substitute(strata))
  # Before the folds: without the rows of the strata a list can't be told
  # apart from caret's row numbers.
  if (is.null(strata)) abort_no_strata(call)
  if (is_row_index_list(folds, strata)) {
    return(caret_list_balance(folds, strata, group, breaks, label, call))
  }
  if (length(folds) == 0L) {
    abort_argument("`folds` must hold at least one vector of fold ids, not an empty list.",
                   call)
  }
  n <- lengths(folds)
  if (any(n != n[[1L]])) {
    abort_argument(sprintf("`folds` must be a list of fold id vectors of one length: element 1 has %d ids, element %d has %d.",
                           n[[1L]], which(n != n[[1L]])[1L], n[n != n[[1L]]][1L]), call)
  }
  fold <- lapply(folds, fold_codes, call = call)
  variables <- fold_strata(strata, n[[1L]], "each vector of `folds`", breaks, call,
                           label)
  names <- names(folds)
  if (is.null(names)) names <- padded_names("Rep", length(folds))
  reports <- lapply(fold, balance_report, variables = variables, group = group,
                    call = call)
  fold_balance_list(reports, names)
}

# The report of one assignment. fold: list(code, labels) from fold_codes();
# variables: named list of label vectors from fold_strata(); group: labels or
# NULL. With sides = TRUE the folds are the sides of a split, of unequal
# sizes: shares are measured against each side's share of the observations
# (kept as `target`).
balance_report <- function(fold, variables, group, call, sides = FALSE) {
  n_folds <- length(fold$labels)
  variables <- lapply(variables, dense_ids)
  n_strata <- vapply(variables, function(v) length(v$labels), integer(1))
  check_balance_table(n_folds, sum(as.double(n_strata)), call)
  sizes <- as.double(tabulate(fold$code, n_folds))
  figures <- balance_figures(lapply(variables, variable_counts, fold = fold),
                             if (sides) sizes)
  tables <- figures$tables

  groups <- rep(NA_integer_, n_folds)
  if (!is.null(group)) {
    check_labels(group, "group", call)
    check_fold_lengths(fold$code, group, "group", call)
    groups <- groups_per_fold(fold, dense_ids(group), call)
  }
  side <- side_by_side(tables)

  per_fold <- data.frame(fold = fold$labels, observations = sizes,
                         groups = groups, row.names = NULL)
  per_fold <- cbind(per_fold, as.data.frame(unname(side$shares)))
  names(per_fold)[-(1:3)] <- colnames(side$shares)
  report <- list(per_fold = per_fold, counts = side$counts, shares = side$shares,
                 stratum_sd = side$stratum_sd,
                 criterion = figures$criterion, floor = figures$floor,
                 variables = tables,
                 size_range = range(sizes),
                 size_spread = diff(range(sizes)) / mean(sizes))
  if (sides) report$target <- stats::setNames(sizes / sum(sizes), fold$labels)
  structure(report, class = "fold_balance")
}

# Each fold's even share: 1 / k, or for the sides of a split their share of
# the observations.
fold_targets <- function(x) {
  if (!is.null(x$target)) return(unname(x$target))
  rep(1 / nrow(x$per_fold), nrow(x$per_fold))
}

# The tables of all variables side by side: for one variable its own, for
# several with columns named variable=stratum.
side_by_side <- function(tables) {
  if (length(tables) == 1L) return(tables[[1L]][c("counts", "shares", "stratum_sd")])
  prefixed <- unlist(lapply(names(tables), function(name) {
    paste0(name, "=", colnames(tables[[name]]$counts))
  }))
  bind <- function(field) {
    m <- do.call(cbind, lapply(tables, `[[`, field))
    dimnames(m) <- list(fold = rownames(m), stratum = prefixed)
    m
  }
  stratum_sd <- unlist(lapply(tables, `[[`, "stratum_sd"), use.names = FALSE)
  list(counts = bind("counts"), shares = bind("shares"),
       stratum_sd = stats::setNames(stratum_sd, prefixed))
}

# A list of fold id vectors has one id per row of `strata`; caret's lists of
# row numbers per fold (a trainControl() list, its `index` or `indexOut`)
# have fewer in every fold, or caret's names "Fold..." or "Resample..." (a
# bootstrap's row numbers are as many as the rows, and must not be taken for
# fold ids).
is_row_index_list <- function(folds, strata) {
  if (is_train_control(folds)) return(TRUE)
  n <- strata_rows(strata)
  if (length(folds) == 0L || is.null(n)) return(FALSE)
  caret_names <- !is.null(names(folds)) &&
    all(grepl("^(Fold|Resample)[0-9]+(\\.Rep[0-9]+)?$", names(folds)))
  all(lengths(folds) != n) || caret_names
}

# The name of a single vector of strata in the report: the expression the
# caller gave (`colon$status`), when it is short; else "strata".
strata_label <- function(expr) {
  if (is.symbol(expr) || is.call(expr)) {
    text <- paste(deparse(expr, width.cutoff = 500L), collapse = " ")
    if (nchar(text) <= 40L) return(text)
  }
  "strata"
}

# A "fold_balance_list": one report per repeat.
fold_balance_list <- function(reports, names) {
  structure(stats::setNames(reports, names), class = "fold_balance_list")
}

# The call of the generic, for messages, rather than that of its method.
generic_call <- function(call) {
  call[[1L]] <- as.name("fold_balance")
  call
}

check_no_dots <- function(..., call) {
  dots <- list(...)
  if (length(dots) == 0L) return(invisible())
  names <- names(dots)
  if (is.null(names)) names <- character(length(dots))
  shown <- ifelse(nzchar(names), paste0("`", names, "`"), "an unnamed argument")
  abort_argument(sprintf("Unknown argument%s: %s.", if (length(dots) > 1L) "s" else "",
                         paste(shown, collapse = ", ")), call)
}
