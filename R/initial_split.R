#' Stratified group training and test split for tidymodels
#'
#' Holds out about `1 - prop` of the rows as a test set, keeping every group
#' whole on one side and spreading the strata evenly over both, and returns
#' an rsample split that [rsample::training()] and [rsample::testing()]
#' accept (tune's `last_fit()` too). The arguments come in the order of
#' [rsample::group_initial_split()], `(data, group, prop, ..., strata)`, and
#' those after `...` must be named.
#'
#' The rows are assigned to `k` balanced folds, as by
#' [stratified_group_folds()], and the test set is the folds whose size
#' together comes closest to `1 - prop` of the rows. `k` is the denominator
#' of the fraction `m / k` with the smallest `k` that comes within 1% of
#' `1 - prop` (else the nearest one with `k` up to 100 and up to the number
#' of groups): `prop = 3/4` gives four folds, `prop = 0.7` ten,
#' `prop = 0.99` 100. The placement's work grows with the square of the
#' folds, so no side smaller than about 1% is held out: `prop = 0.999` gives
#' 99%, with a warning that names that limit. With groups of similar sizes that is `m` folds; when a
#' large group makes its fold much larger than the others, that fold is not
#' the one held out. As with the folds, the split comes from a fixed order of
#' the groups: no random numbers are drawn and the same data always give the
#' same split (the Python package's `StratifiedGroupShuffleSplit` with
#' `shuffle=False` gives the same one). When the training share is still off
#' by more than a quarter of the smaller side's share, folds of fewer groups
#' (up to one group each) are tried; when none comes closer (two groups and
#' `prop = 0.99`, say), a warning of class `"quorvel_warning"` gives both
#' shares.
#'
#' Without `strata` the split balances the group sizes alone; several
#' `strata` columns are several variables, each balanced on its own, as in
#' [stratified_group_vfold_cv()], whose notes on tune's random seed apply
#' here too.
#'
#' @inheritParams stratified_group_vfold_cv
#' @param group The column(s) of `data` that hold the groups, chosen as in
#'   `dplyr::select()`. A number is refused: where it was meant as `prop`,
#'   the error says so.
#' @param prop The share of the rows to train on, a number between 0 and 1.
#' @return An `rsplit` of class `"stratified_group_initial_split"` (also
#'   `"group_initial_split"` and `"initial_split"`).
#' @seealso [stratified_group_vfold_cv()] for cross-validation folds of the
#'   training set.
#' @export
#' @examplesIf requireNamespace("rsample", quietly = TRUE)
#' colon <- survival::colon
#' split <- stratified_group_initial_split(colon, id, prop = 0.8, strata = status)
#' split
#' train <- rsample::training(split)
#' test <- rsample::testing(split)
#' # no patient on both sides, and the status shares alike
#' intersect(train$id, test$id)
#' rbind(train = prop.table(table(train$status)),
#'       test = prop.table(table(test$status)))
stratified_group_initial_split <- function(data, group, prop = 3 / 4, ...,
                                           strata = NULL, breaks = 4,
                                           method = c("balance", "greedy")) {
  call <- sys.call()
  require_package("rsample", call)
  check_entry_dots(match.call(expand.dots = FALSE)$..., initial_split_arguments, call)
  check_data_frame(data, call)
  prop <- number_argument(prop, substitute(prop), data, "prop", call)
  check_proportion(prop, call)
  breaks <- check_breaks(breaks, nrow(data), call)
  method <- check_method(method, call)
  chosen <- selected_group_strata(substitute(group), substitute(strata), data,
                                  parent.frame(), breaks, call,
                                  number_hint = proportion_hint)
  g <- chosen$g
  s <- strata_for_engine(chosen$s)
  n_groups <- max(g)
  if (n_groups < 2L) {
    abort_argument(sprintf("`group` must give at least 2 groups to split, not %d.",
                           n_groups), call)
  }

  test <- held_out_rows(s, g, 1 - prop, n_groups, method, call)
  warn_far_from_prop(mean(!test), prop, n_groups, call)
  ensure_random_seed()
  split <- rsample::make_splits(list(analysis = which(!test),
                                     assessment = which(test)),
                                data = data)
  class(split) <- c("stratified_group_initial_split", "group_initial_split",
                    "initial_split", class(split))
  # The columns, for fold_balance(), as the rset records them.
  attr(split, "group") <- chosen$group_columns
  attr(split, "strata") <- if (length(chosen$strata_columns)) chosen$strata_columns
  split
}

initial_split_arguments <- c("data", "group", "prop", "strata", "breaks", "method")

# A number between 0 and 1 where a column is meant is most likely `prop`.
proportion_hint <- function(x) if (x > 0 && x < 1) "prop"

# Whether each row is in the test set: the folds of k whose size comes
# closest to `share` of the rows; where that is far from it, the same with
# the finest folds (up to one group each), if they come closer.
held_out_rows <- function(s, g, share, n_groups, method, call) {
  held_out <- function(k) {
    folds <- group_folds(s, g, k, method, call = call)
    sizes <- tabulate(folds, k)
    held <- logical(k)
    held[closest_fold_subset(sizes, share * length(folds))] <- TRUE
    held[folds]
  }
  finest <- holdout_max_parts(n_groups)
  k <- test_fraction(share, finest)[["k"]]
  test <- held_out(k)
  if (far_from_share(mean(test), share) && finest > k) {
    finer <- held_out(finest)
    if (abs(mean(finer) - share) < abs(mean(test) - share)) test <- finer
  }
  test
}

# The folds (positions in `sizes`, increasing) whose total comes closest to
# `target` rows, never none of them nor all: a subset sum in the engine, in
# bounded time and memory whatever the rows, which the Python package's
# holdouts call too.
closest_fold_subset <- function(sizes, target) {
  .Call(`_quorvel_closest_fold_subset`, as.double(sizes), as.double(target), FALSE)
}

# Far means off by more than a quarter of the smaller side's share.
far_from_share <- function(x, share) {
  .Call(`_quorvel_far_from_target`, as.double(x), as.double(share))
}

# Whole groups may not come near `prop` (two groups, prop = 0.99, say): the
# split is still made, but not silently.
warn_far_from_prop <- function(train_share, prop, n_groups, call) {
  if (!far_from_share(train_share, prop)) return(invisible())
  why <- if (holdout_parts_limit(1 - prop, n_groups)) {
    sprintf("a split holds out whole folds of at most %d (the placement's work grows with the square of the folds), and no fraction of %d or fewer folds comes nearer.",
            holdout_max_parts(n_groups), holdout_max_parts(n_groups))
  } else {
    sprintf("the sizes of the %d whole groups allow no closer split into balanced folds.",
            n_groups)
  }
  warning(quorvel_warning(sprintf("The training set holds %s of the rows, far from `prop` = %s: %s",
                                  format_share(train_share), format(prop, digits = 15L),
                                  why), call))
}

format_share <- function(x) paste0(format(round(100 * x, 1), nsmall = 1L), "%")

check_proportion <- function(prop, call) {
  if (!is.numeric(prop) || length(prop) != 1L || is.na(prop) ||
      prop <= 0 || prop >= 1) {
    abort_argument(sprintf("`prop` must be a number between 0 and 1, not %s.",
                           describe_value(prop)), call)
  }
}

# The most folds behind a holdout, from the engine: 100, at most the groups.
holdout_max_parts <- function(n_groups) {
  .Call(`_quorvel_holdout_max_parts`, as.integer(n_groups))
}

# Whether that cap, not the groups' sizes, keeps a holdout from `share`.
holdout_parts_limit <- function(share, n_groups) {
  .Call(`_quorvel_holdout_parts_limit`, as.double(share), as.integer(n_groups))
}

# The fraction m / k (0 < m < k <= max_k) for the test set, from the
# engine: the smallest k whose nearest m / k is within 1% (relative) of
# `target`, else the nearest. Fewer folds leave the placement more room to
# balance each one.
test_fraction <- function(target, max_k) {
  fraction <- .Call(`_quorvel_holdout_fraction`, as.double(target), as.integer(max_k))
  c(k = fraction[[1L]], m = fraction[[2L]])
}
