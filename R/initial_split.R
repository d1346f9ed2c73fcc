#' Stratified group training and test split for tidymodels
#'
#' Holds out about `1 - prop` of the rows as a test set, keeping every group
#' whole on one side and spreading the strata evenly over both, and returns
#' an rsample split that [rsample::training()] and [rsample::testing()]
#' accept (tune's `last_fit()` too).
#'
#' The rows are assigned to `k` balanced folds, as by
#' [stratified_group_folds()], and the test set is `m` of them, the folds
#' `1` to `m`. `m / k` is the fraction with the smallest `k` that comes
#' within 1% of `1 - prop` (else the nearest one with `k` up to 100 and up to
#' the number of groups): `prop = 3/4` holds out one fold of four,
#' `prop = 0.7` three folds of ten, `prop = 0.99` one fold of 100. As with the
#' folds, the split comes from a fixed order of the groups: no random numbers
#' are drawn and the same data always give the same split.
#'
#' @inheritParams stratified_group_vfold_cv
#' @param prop The share of the rows to train on, a number between 0 and 1.
#' @return An `rsplit` of class `"stratified_group_initial_split"` (also
#'   `"group_initial_split"` and `"initial_split"`).
#' @seealso [stratified_group_vfold_cv()] for cross-validation folds of the
#'   training set.
#' @export
#' @examplesIf requireNamespace("rsample", quietly = TRUE)
#' pbcseq <- survival::pbcseq
#' split <- stratified_group_initial_split(pbcseq, group = id, strata = status)
#' split
#' train <- rsample::training(split)
#' test <- rsample::testing(split)
#' # no patient on both sides, and the status shares alike
#' intersect(train$id, test$id)
#' rbind(train = prop.table(table(train$status)),
#'       test = prop.table(table(test$status)))
stratified_group_initial_split <- function(data, group, strata, prop = 3 / 4,
                                           breaks = 4,
                                           method = c("balance", "greedy"), ...) {
  call <- sys.call()
  require_package("rsample", call)
  check_data_frame(data, call)
  check_proportion(prop, call)
  breaks <- check_whole_number(breaks, "breaks", 2L, call)
  method <- check_method(method, c("balance", "greedy"), call)
  chosen <- selected_group_strata(substitute(group), substitute(strata), data,
                                  parent.frame(), breaks, call)
  g <- chosen$g
  s <- chosen$s
  n_groups <- max(g)
  if (n_groups < 2L) {
    abort_argument(sprintf("`group` must give at least 2 groups to split, not %d.",
                           n_groups), call)
  }

  parts <- test_fraction(1 - prop, min(n_groups, 100L))
  folds <- group_folds(s, g, parts[["k"]], method, call = call, ...)
  test <- folds <= parts[["m"]]
  split <- rsample::make_splits(list(analysis = which(!test),
                                     assessment = which(test)),
                                data = data)
  class(split) <- c("stratified_group_initial_split", "group_initial_split",
                    "initial_split", class(split))
  # The columns, for fold_balance(), as the rset records them.
  attr(split, "group") <- chosen$group_columns
  attr(split, "strata") <- chosen$strata_columns
  split
}

check_proportion <- function(prop, call) {
  if (!is.numeric(prop) || length(prop) != 1L || is.na(prop) ||
      prop <= 0 || prop >= 1) {
    abort_argument(sprintf("`prop` must be a number between 0 and 1, not %s.",
                           describe_value(prop)), call)
  }
}

# The fraction m / k (0 < m < k <= max_k) for the test set: the smallest k
# whose nearest m / k is within `tolerance` (relative) of `target`, else the
# nearest. Fewer folds leave the placement more room to balance each one.
test_fraction <- function(target, max_k, tolerance = 0.01) {
  k <- seq.int(2L, max(2L, max_k))
  m <- pmin(pmax(round(target * k), 1), k - 1)
  error <- abs(m / k - target)
  close <- error <= tolerance * target
  best <- if (any(close)) which(close)[1L] else which.min(error)
  c(k = k[best], m = m[best])
}
