# fold_balance() reports as tables, for the tidyverse and for ggplot2. The
# generics (tidy, glance, autoplot) are registered only when their packages
# are there: they stay in Suggests.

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

#' Plot a fold balance report with ggplot2
#'
#' The ggplot2 version of [plot.fold_balance()]: per stratification variable
#' a facet, per fold and stratum a bar of the fold's share of the stratum
#' minus the even share (one over the number of folds), in percentage
#' points, over a grey box of the range that whole counts allow. Needs
#' ggplot2.
#'
#' @param object A `"fold_balance"` object from [fold_balance()].
#' @param ... Not used.
#' @return A ggplot object.
#' @exportS3Method ggplot2::autoplot
#' @examplesIf requireNamespace("ggplot2", quietly = TRUE)
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' ggplot2::autoplot(fold_balance(folds, colon[c("status", "sex", "rx")]))
autoplot.fold_balance <- function(object, ...) {
  require_package("ggplot2", sys.call())
  long <- as.data.frame(object)
  sizes <- if (!is.null(object$target)) object$per_fold$observations
  long$deviation <- 100 * (long$share - fold_targets(object)[as.integer(long$fold)])
  # Bands are strata x folds, as.data.frame() has the strata within the
  # folds: the same order.
  bands <- lapply(object$variables, function(v) {
    whole_count_band(colSums(v$counts), nlevels(long$fold), sizes)
  })
  long$low <- unlist(lapply(bands, function(b) as.vector(b$low)), use.names = FALSE)
  long$high <- unlist(lapply(bands, function(b) as.vector(b$high)), use.names = FALSE)
  long$stratum <- factor(long$stratum, levels = unique(long$stratum))
  dodge <- ggplot2::position_dodge(width = 0.9)
  ggplot2::ggplot(long, ggplot2::aes(x = fold, group = stratum)) +
    ggplot2::geom_tile(ggplot2::aes(y = (low + high) / 2, height = high - low),
                       position = dodge, width = 0.9, fill = "grey85") +
    ggplot2::geom_hline(yintercept = 0, colour = "grey40") +
    ggplot2::geom_col(ggplot2::aes(y = deviation, fill = stratum),
                      position = dodge, width = 0.6) +
    # The end of each bar, so that a share right at the even share shows too.
    ggplot2::geom_errorbar(ggplot2::aes(ymin = deviation, ymax = deviation,
                                        colour = stratum),
                           position = dodge, width = 0.6, show.legend = FALSE) +
    ggplot2::facet_wrap(~ variable, scales = "free_y") +
    ggplot2::labs(x = "fold",
                  y = if (is.null(sizes)) "share minus 1/k (percentage points)" else "share minus the side's share (percentage points)",
                  fill = "stratum")
}

utils::globalVariables(c("fold", "stratum", "low", "high", "deviation"))
