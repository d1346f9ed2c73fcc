#' Repeated stratified folds that keep every group whole
#'
#' Draws several fold assignments of the kind [stratified_group_folds()]
#' makes, for repeated cross-validation: each keeps every group whole in one
#' fold and spreads the strata evenly, and the repeats differ from one
#' another.
#'
#' The first repeat uses the fixed placement order of
#' [stratified_group_folds()] (the same folds as `shuffle = FALSE`). Each
#' further repeat keeps that order where it matters for the balance and draws
#' at random where it costs little: groups of one size with the same stratum
#' counts, which are interchangeable, come in a random order, and groups of
#' similar size (within about 10%) may swap places. The random numbers come
#' from R's generator, so [set.seed()] reproduces the repeats.
#'
#' Measured on eleven data sets (seven of the survival package, four
#' synthetic kinds; k = 3, 5 and 10, both methods), with the refinement that
#' follows the placement by default, the repeats' balance criterion is 0.99
#' to 1.02 times the fixed order's (geometric mean over the data sets), and
#' that of a random order of all groups (`shuffle = TRUE`) 0.98 to 1.03
#' times. Without refinement a random order
#' leaves the strata 2 to 3.6 times as uneven, these repeats 1.00 to 1.04
#' times. The command is `Rscript bench/repeats/compare_repeats.R` (add
#' `--no-refine` for the placement alone) in the source repository.
#'
#' @inheritParams stratified_group_folds
#' @param repeats The number of repeats, a whole number of at least 1.
#' @param ... Further arguments passed on to the placement of the groups.
#' @return A list of `repeats` integer vectors of fold ids from 1 to `k`, one
#'   per observation, named `Rep1`, `Rep2`, ... (zero-padded from ten
#'   repeats on, as caret names repeats).
#' @seealso [fold_indices()] turns the list into the training and held-out
#'   rows that caret's `trainControl()` takes; [stratified_group_vfold_cv()]
#'   and the mlr3 resampling `"stratified_group_cv"`
#'   ([mlr_resamplings_stratified_group_cv]) make the same repeats for
#'   tidymodels and mlr3.
#' @export
#' @examples
#' colon <- survival::colon
#' set.seed(1)
#' folds <- repeated_group_folds(colon$status, colon$id, k = 5, repeats = 3)
#' names(folds)
#' # every repeat is balanced ...
#' sapply(folds, function(f) fold_balance(f, colon$status)$criterion)
#' # ... and the repeats differ
#' table(repeat1 = folds$Rep1, repeat2 = folds$Rep2)
repeated_group_folds <- function(strata, group, k = 5, repeats = 5,
                                 method = c("balance", "greedy"), ...) {
  call <- sys.call()
  check_labels(strata, "strata", call)
  check_labels(group, "group", call)
  check_same_length(strata, group, call)
  k <- check_fold_count(k, call)
  repeats <- check_whole_number(repeats, "repeats", 1L, call)
  method <- check_method(method, c("balance", "greedy"), call)
  repeated_fold_ids(dense_ids(strata)$id, dense_ids(group)$id, k, repeats,
                    method, call = call, ...)
}

# s, g: 1-based dense stratum and group ids. Returns the list of fold id
# vectors, the first from the fixed order, the others from repeat_placement().
repeated_fold_ids <- function(s, g, k, repeats, method, call, ...) {
  folds <- vector("list", repeats)
  folds[[1L]] <- group_folds(s, g, k, method, call = call, ...)
  if (repeats > 1L) {
    placement <- repeat_placement(s, g, k)
    for (r in seq_len(repeats)[-1L]) {
      # The warning about folds left empty was given with the first repeat.
      folds[[r]] <- suppressWarnings(
        group_folds(s, g, k, method, placement = placement, call = call, ...))
    }
  }
  names(folds) <- padded_names("Rep", repeats)
  folds
}

# "Fold1".."Fold9", or "Fold01".."Fold10" from ten on: the names caret and
# rsample give, which also sort in numeric order.
padded_names <- function(prefix, n, width = nchar(n)) {
  sprintf("%s%0*d", prefix, width, seq_len(n))
}
