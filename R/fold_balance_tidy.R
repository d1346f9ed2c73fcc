# fold_balance() reports as tables, for the tidyverse. The generics (tidy,
# glance) are registered only when their package is there: it stays in
# Suggests.

#' Fold balance reports as tables
#'
#' `as.data.frame()` and `tidy()` give a [fold_balance()] report in long
#' format, one row per stratification variable, fold and stratum; `glance()`
#' gives one row per report with the criterion and the floor. For a
#' `"fold_balance_list"` (one report per repeat) the rows of every repeat are
#' stacked, with a column `rep` in front that names the repeat (as in the
#' instances of mlr3's repeated resamplings; `repeat` would be a reserved
#' word of R, to be quoted in backticks wherever it is used). `tidy()` and `glance()` are
#' methods of the generics of the generics package (re-exported by broom and
#' tidymodels) and return tibbles.
#'
#' @param x A `"fold_balance"` or `"fold_balance_list"` object.
#' @param row.names,optional Not used; for compatibility with
#'   [base::as.data.frame()].
#' @param ... Not used.
#' @return `as.data.frame()`: a data frame with columns `variable` and
#'   `fold` (factors, in the order of the report), `stratum` (character),
#'   `count` (observations of the stratum in the fold) and `share` (the
#'   fold's share of the stratum's total). `tidy()`: the same as a tibble.
#'   `glance()`: a tibble with `folds`, `observations`, `groups` (`NA`
#'   without groups), `variables`, `criterion`, `floor` and `size_spread`.
#'   For a `"fold_balance_list"`, each has the column `rep` (a factor of the
#'   repeats' names) in front.
#' @export
#' @examples
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' balance <- fold_balance(folds, colon[c("status", "sex")], colon$id)
#' head(as.data.frame(balance))
#' @examplesIf requireNamespace("generics", quietly = TRUE)
#' generics::glance(balance)
as.data.frame.fold_balance <- function(x, row.names = NULL, optional = FALSE, ...) {
  names <- names(x$variables)
  folds <- x$per_fold$fold
  parts <- lapply(names, function(name) {
    v <- x$variables[[name]]
    n_strata <- ncol(v$counts)
    data.frame(variable = name,
               fold = rep(folds, each = n_strata),
               stratum = rep(colnames(v$counts), times = length(folds)),
               count = as.vector(t(v$counts)),
               share = as.vector(t(v$shares)),
               stringsAsFactors = FALSE)
  })
  long <- do.call(rbind, parts)
  long$variable <- factor(long$variable, levels = names)
  long$fold <- factor(long$fold, levels = folds)
  rownames(long) <- NULL
  long
}

#' @rdname as.data.frame.fold_balance
#' @export
as.data.frame.fold_balance_list <- function(x, row.names = NULL, optional = FALSE, ...) {
  stack_repeats(x, as.data.frame.fold_balance)
}

#' @rdname as.data.frame.fold_balance
#' @exportS3Method generics::tidy
tidy.fold_balance <- function(x, ...) {
  as_tibble_if_installed(as.data.frame(x))
}

#' @rdname as.data.frame.fold_balance
#' @exportS3Method generics::tidy
tidy.fold_balance_list <- function(x, ...) {
  as_tibble_if_installed(as.data.frame(x))
}

#' @rdname as.data.frame.fold_balance
#' @exportS3Method generics::glance
glance.fold_balance <- function(x, ...) {
  as_tibble_if_installed(balance_glance(x))
}

#' @rdname as.data.frame.fold_balance
#' @exportS3Method generics::glance
glance.fold_balance_list <- function(x, ...) {
  as_tibble_if_installed(stack_repeats(x, balance_glance))
}

balance_glance <- function(x) {
  groups <- x$per_fold$groups
  data.frame(folds = nrow(x$per_fold),
             observations = sum(x$per_fold$observations),
             groups = if (anyNA(groups)) NA_integer_ else sum(groups),
             variables = length(x$variables),
             criterion = x$criterion, floor = x$floor,
             size_spread = x$size_spread)
}

# The tables of each repeat's report stacked, with a column `rep`.
stack_repeats <- function(x, table) {
  parts <- lapply(names(x), function(name) {
    part <- table(x[[name]])
    cbind(data.frame(rep = rep(name, nrow(part))), part)
  })
  long <- do.call(rbind, parts)
  long$rep <- factor(long$rep, levels = names(x))
  rownames(long) <- NULL
  long
}

as_tibble_if_installed <- function(x) {
  if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(x) else x
}
