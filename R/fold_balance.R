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
#' @param folds Fold ids, one per observation: whole numbers from 1, as
#'   returned by [stratified_group_folds()], or a factor whose levels are the
#'   folds. The folds are 1 to `max(folds)` (or the factor's levels), so an
#'   empty fold among them counts too, but at most as many folds may be empty
#'   as there are observations: a larger id is refused (it is most likely not
#'   a fold id). To name more folds than that, give a factor with those
#'   levels.
#' @param strata The stratum of each observation: an atomic vector or a
#'   factor of the same length as `folds`, without missing values.
#' @param group Optional: the group of each observation. When given, an
#'   error is raised if any group lies in more than one fold, and the number
#'   of groups per fold is reported.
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
#'     \item{`criterion`}{the mean of `stratum_sd`.}
#'     \item{`floor`}{the lowest criterion that whole counts allow: that of
#'       every stratum split over the folds in counts differing by at most
#'       one.}
#'     \item{`size_range`}{the smallest and largest fold size.}
#'     \item{`size_spread`}{the difference of the two, relative to the mean
#'       fold size.}
#'   }
#'   It has a `print()` and a `plot()` method.
#' @seealso [stratified_group_folds()], [plot.fold_balance()].
#' @export
#' @examples
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' balance <- fold_balance(folds, colon$status, colon$id)
#' balance
#' balance$criterion
#' balance$floor
fold_balance <- function(folds, strata, group = NULL) {
  call <- sys.call()
  fold <- fold_codes(folds, call)
  check_labels(strata, "strata", call)
  check_fold_lengths(fold$code, strata, "strata", call)
  stratum <- dense_ids(strata)
  n_folds <- length(fold$labels)
  n_strata <- length(stratum$labels)
  check_balance_table(n_folds, n_strata, call)

  cell <- fold$code + n_folds * (stratum$id - 1L)
  counts <- matrix(tabulate(cell, n_folds * n_strata), n_folds, n_strata,
                   dimnames = list(fold = fold$labels,
                                   stratum = as.character(stratum$labels)))
  shares <- counts / rep(colSums(counts), each = n_folds)
  stratum_sd <- column_sd(shares)
  sizes <- rowSums(counts)

  groups <- rep(NA_integer_, n_folds)
  if (!is.null(group)) {
    check_labels(group, "group", call)
    check_fold_lengths(fold$code, group, "group", call)
    groups <- groups_per_fold(fold, dense_ids(group), call)
  }

  per_fold <- data.frame(fold = fold$labels, observations = sizes,
                         groups = groups, row.names = NULL)
  per_fold <- cbind(per_fold, as.data.frame(unname(shares)))
  names(per_fold)[-(1:3)] <- colnames(shares)
  structure(list(per_fold = per_fold, counts = counts, shares = shares,
                 stratum_sd = stratum_sd, criterion = mean(stratum_sd),
                 floor = even_split_criterion(colSums(counts), n_folds),
                 size_range = range(sizes),
                 size_spread = diff(range(sizes)) / mean(sizes)),
            class = "fold_balance")
}

# The folds x strata tables (counts, shares) must fit an integer index and
# the package's bound on tables; checked before they are made.
check_balance_table <- function(n_folds, n_strata, call) {
  cells <- as.double(n_folds) * n_strata
  bytes <- 16 * cells
  max_bytes <- bound_option("quorvel.max_table_bytes", default_max_table_bytes)
  if (cells <= .Machine$integer.max && bytes <= max_bytes) return(invisible(TRUE))
  limit <- if (cells > .Machine$integer.max) {
    "more cells than an R vector of counts can index"
  } else {
    sprintf("%s bytes (limit %s, option `quorvel.max_table_bytes`; Inf goes ahead)",
            format_count(bytes), format_count(max_bytes))
  }
  abort_too_costly(sprintf(
    "The table of %s folds by %s strata would need %s. Use fewer folds, or bin the strata (e.g. with cut()).",
    format_count(n_folds), format_count(n_strata), limit), call)
}

check_fold_lengths <- function(code, x, arg, call) {
  if (length(x) != length(code)) {
    abort_argument(sprintf("`%s` must have the same length as `folds` (%d), not %d.",
                           arg, length(code), length(x)), call)
  }
}

# Sample standard deviation of each column; 0 with fewer than two rows, as
# in the score that method "balance" minimises.
column_sd <- function(x) {
  if (nrow(x) < 2L) return(stats::setNames(numeric(ncol(x)), colnames(x)))
  centred <- x - rep(colMeans(x), each = nrow(x))
  sqrt(colSums(centred^2) / (nrow(x) - 1L))
}

# The criterion of each stratum's total split over the folds in whole counts
# that differ by at most one (which folds take the larger counts does not
# change a standard deviation).
even_split_criterion <- function(totals, n_folds) {
  folds <- seq_len(n_folds)
  counts <- outer(folds, totals, function(k, total) {
    total %/% n_folds + (k <= total %% n_folds)
  })
  mean(column_sd(counts / rep(totals, each = n_folds)))
}

# Number of groups in each fold; an error names the groups split across folds.
groups_per_fold <- function(fold, group, call) {
  fold_of_group <- integer(length(group$labels))
  fold_of_group[group$id] <- fold$code
  split <- unique(group$id[fold_of_group[group$id] != fold$code])
  if (length(split) > 0L) {
    shown <- utils::head(group$labels[sort(split)], 5L)
    abort_argument(sprintf("%d %s split across folds (every group must stay in one fold): %s%s.",
                           length(split),
                           if (length(split) == 1L) "group is" else "groups are",
                           paste(format(shown), collapse = ", "),
                           if (length(split) > 5L) ", ..." else ""), call)
  }
  tabulate(fold_of_group, length(fold$labels))
}

#' @export
print.fold_balance <- function(x, digits = 3, ...) {
  n_folds <- nrow(x$counts)
  grouped <- !anyNA(x$per_fold$groups)
  cat(sprintf("Fold balance: %d folds, %d observations%s, %d strata\n\n",
              n_folds, sum(x$counts),
              if (grouped) sprintf(" in %d groups", sum(x$per_fold$groups)) else "",
              ncol(x$counts)))
  cat("Observations per stratum and fold:\n")
  counts <- cbind(x$counts, total = rowSums(x$counts))
  if (grouped) counts <- cbind(counts, groups = x$per_fold$groups)
  names(dimnames(counts)) <- c("fold", "stratum")
  print(counts)
  cat("\nShare of each stratum per fold:\n")
  shares <- x$shares
  shares[] <- formatC(x$shares, format = "f", digits = digits)
  print(noquote(shares), right = TRUE)
  cat(sprintf("\nMean sd of stratum shares across folds: %s\n",
              format(signif(x$criterion, digits))))
  cat(sprintf("Floor (each stratum split as evenly as whole counts allow): %s\n",
              format(signif(x$floor, digits))))
  cat(sprintf("Fold sizes: %d to %d observations (range %s%% of the mean size)\n",
              as.integer(x$size_range[1L]), as.integer(x$size_range[2L]),
              format(signif(100 * x$size_spread, digits))))
  invisible(x)
}

#' Plot the stratum shares per fold
#'
#' Draws, in base graphics, a bar for each stratum in each fold: the share of
#' the stratum's observations that the fold holds. A dashed line marks the
#' share of a perfectly even split, one over the number of folds.
#'
#' @param x A `"fold_balance"` object from [fold_balance()].
#' @param col Colours of the strata.
#' @param legend Whether to draw a legend of the strata.
#' @param ... Further arguments passed to [graphics::barplot()].
#' @return `x`, invisibly.
#' @export
#' @examples
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' plot(fold_balance(folds, colon$status))
plot.fold_balance <- function(x, col = NULL, legend = TRUE, ...) {
  shares <- t(x$shares)
  n_strata <- nrow(shares)
  if (is.null(col)) col <- grDevices::hcl.colors(n_strata, "Set 2")
  even <- 1 / ncol(shares)
  graphics::barplot(shares, beside = TRUE, col = col,
                    ylim = c(0, max(shares, even) * 1.25),
                    xlab = "fold", ylab = "share of the stratum", ...)
  graphics::abline(h = even, lty = 2)
  if (legend) {
    graphics::legend("topright", legend = rownames(shares), fill = col,
                     title = "stratum", bty = "n", horiz = n_strata <= 6L)
  }
  invisible(x)
}
