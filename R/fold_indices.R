#' Row indices of each fold, for other modelling tools
#'
#' Turns a vector of fold ids into a list with one element per fold: the rows
#' used for training when that fold is held out, or the held-out rows
#' themselves. The lists are the form that caret's
#' `trainControl(index = , indexOut = )` takes, and they build the splits of
#' other frameworks such as rsample and mlr3 (see the README).
#'
#' @param folds Fold ids, one per observation: whole numbers from 1, as
#'   returned by [stratified_group_folds()], or a factor whose levels are the
#'   folds. The folds are 1 to `max(folds)`, so an empty fold among them
#'   counts too, but at most as many folds may be empty as there are
#'   observations: a larger id is refused (it is most likely not a fold id).
#'   To name more folds than that, give a factor with those levels.
#' @param held_out If `FALSE` (the default), the training rows of each fold
#'   (all rows outside it); if `TRUE`, the rows in the fold.
#' @return A named list of integer vectors of row indices, `Fold1` to `Foldk`,
#'   one for each fold from 1 to `max(folds)` (or each factor level).
#' @seealso [stratified_group_folds()] to make the folds.
#' @export
#' @examples
#' folds <- stratified_group_folds(strata = rep(c("a", "b"), 6),
#'                                 group = rep(1:6, each = 2), k = 3)
#' train <- fold_indices(folds)
#' test <- fold_indices(folds, held_out = TRUE)
#' str(train)
#' # every row is held out exactly once
#' sort(unlist(test, use.names = FALSE))
fold_indices <- function(folds, held_out = FALSE) {
  call <- sys.call()
  fold <- fold_codes(folds, call)
  held_out <- check_flag(held_out, "held_out", call)
  n_folds <- length(fold$labels)
  indices <- rows_per_fold(fold$code, n_folds, held_out)
  names(indices) <- paste0("Fold", seq_len(n_folds))
  indices
}
