#' Row indices of each fold, for caret and other modelling tools
#'
#' Turns fold ids into a list with one element per fold: the rows used for
#' training when that fold is held out, or the held-out rows themselves. The
#' lists are the form that caret's `trainControl(index = , indexOut = )`
#' takes. Given a list of fold vectors, such as the repeats of
#' [repeated_group_folds()], it returns the folds of every repeat, named as
#' caret's `createMultiFolds()` names them (`Fold1.Rep1`, `Fold2.Rep1`, ...),
#' so that caret keeps the repeats apart.
#'
#' caret names the resampling after `trainControl()`'s `method`, whatever
#' `index` holds: with `index` and `indexOut` alone its printout says
#' "Bootstrapped (15 reps)" for five folds repeated three times. Give the
#' method, the number of folds and the repeats beside them
#' (`method = "repeatedcv", number = 5, repeats = 3`) and it says
#' "Cross-Validated (5 fold, repeated 3 times)"; the folds used are those of
#' `index` either way, as the example shows.
#'
#' The folds are read as [fold_balance()] reads them: 1 to `max(folds)` (or
#' the factor's levels), so a fold that holds no row still has its element,
#' with no held-out rows.
#'
#' @param folds Fold ids, one per observation: whole numbers from 1, as
#'   returned by [stratified_group_folds()], or a factor whose levels are the
#'   folds. The folds are 1 to `max(folds)`, so an empty fold among them
#'   counts too, but at most as many folds may be empty as there are
#'   observations: a larger id is refused (it is most likely not a fold id).
#'   To name more folds than that, give a factor with those levels. Or a list
#'   of such vectors of one length, one per repeat.
#' @param held_out If `FALSE` (the default), the training rows of each fold
#'   (all rows outside it); if `TRUE`, the rows in the fold.
#' @return A named list of integer vectors of row indices, one for each fold:
#'   `Fold1` to `Foldk` for one vector of fold ids, `Fold1.Rep1` to
#'   `Foldk.RepR` (all folds of the first repeat, then of the second, ...)
#'   for a list of them. Numbers are zero-padded to a common width from ten
#'   folds or repeats on (`Fold01`), as in caret and rsample.
#' @seealso [stratified_group_folds()] and [repeated_group_folds()] to make
#'   the folds.
#' @export
#' @examples
#' folds <- stratified_group_folds(strata = rep(c("a", "b"), 6),
#'                                 group = rep(1:6, each = 2), k = 3)
#' train <- fold_indices(folds)
#' test <- fold_indices(folds, held_out = TRUE)
#' str(train)
#' # every row is held out exactly once
#' sort(unlist(test, use.names = FALSE))
#'
#' # Repeated cross-validation with caret
#' colon <- survival::colon
#' set.seed(1)
#' repeats <- repeated_group_folds(colon$status, colon$id, k = 5, repeats = 3)
#' train <- fold_indices(repeats)
#' names(train)
#' \donttest{
#' if (requireNamespace("caret", quietly = TRUE) &&
#'     requireNamespace("rpart", quietly = TRUE)) {
#'   visits <- colon[complete.cases(colon), ]
#'   visits$status <- factor(paste0("s", visits$status))
#'   folds <- repeated_group_folds(visits$status, visits$id, k = 5, repeats = 3)
#'   # method, number and repeats name the resampling in caret's printout:
#'   # "Cross-Validated (5 fold, repeated 3 times)"; without them caret
#'   # calls the same folds "Bootstrapped (15 reps)"
#'   control <- caret::trainControl(method = "repeatedcv", number = 5, repeats = 3,
#'                                  index = fold_indices(folds),
#'                                  indexOut = fold_indices(folds, held_out = TRUE))
#'   fit <- caret::train(status ~ age + nodes, data = visits, method = "rpart",
#'                       trControl = control, tuneLength = 1)
#'   fit
#'   # the folds caret used are those of fold_indices()
#'   identical(fit$control$index, fold_indices(folds))
#' }
#' }
fold_indices <- function(folds, held_out = FALSE) {
  call <- sys.call()
  held_out <- check_flag(held_out, "held_out", call)
  if (!is.list(folds) || is.data.frame(folds)) {
    codes <- fold_codes(folds, call)
    return(stats::setNames(rows_per_fold(codes, held_out),
                           padded_names("Fold", length(codes$labels))))
  }
  check_repeat_list(folds, call)
  codes <- lapply(folds, fold_codes, call = call)
  n_folds <- vapply(codes, function(x) length(x$labels), integer(1))
  fold_width <- nchar(max(n_folds))
  rep_names <- padded_names("Rep", length(folds))
  indices <- lapply(seq_along(codes), function(r) {
    stats::setNames(rows_per_fold(codes[[r]], held_out),
                    paste0(padded_names("Fold", n_folds[r], fold_width), ".",
                           rep_names[r]))
  })
  unlist(indices, recursive = FALSE)
}

# A list of fold vectors: at least one, all describing the same rows.
check_repeat_list <- function(folds, call) {
  if (length(folds) == 0L) {
    abort_argument("`folds` must hold at least one vector of fold ids, not an empty list.",
                   call)
  }
  lengths <- lengths(folds)
  if (any(lengths != lengths[1L])) {
    bad <- which(lengths != lengths[1L])[1L]
    abort_argument(sprintf("`folds` must hold fold vectors of one length; element %d has length %d, not %d.",
                           bad, lengths[bad], lengths[1L]), call)
  }
}
