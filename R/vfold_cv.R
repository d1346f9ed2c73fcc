#' Stratified group V-fold cross-validation for tidymodels
#'
#' Splits a data frame into `v` folds that keep every group whole and spread
#' the strata evenly, and returns them as an rsample resampling object (an
#' `rset`) that rsample's [rsample::analysis()], [rsample::assessment()] and
#' `tidy()` accept. It carries the classes of [rsample::group_vfold_cv()],
#' which tune's `fit_resamples()` and `tune_grid()` take. Unlike
#' [rsample::group_vfold_cv()], the strata may vary within a group: a patient
#' whose visits have different outcomes is still kept whole, and every fold
#' still gets its share of each outcome.
#'
#' Several `strata` columns combine into one stratum per combination of their
#' values. A numeric `strata` column with more than five distinct values (a
#' continuous outcome, say) would make a stratum of every value, so it is cut
#' at its quantiles into `breaks` bins first, with a message, as rsample does.
#' Several `group` columns likewise combine into one group per combination.
#'
#' With `repeats = 1`, the folds are those of [stratified_group_folds()]: they
#' come from a fixed order of the groups, so no random numbers are drawn and
#' the same data always give the same folds. With more repeats, the first is
#' that same split and the others are drawn as [repeated_group_folds()]
#' draws them, randomising only what costs little balance; [set.seed()]
#' reproduces them.
#'
#' @param data A data frame.
#' @param group The column(s) of `data` that hold the groups, chosen as in
#'   `dplyr::select()`: a bare name, a string, or several combined with `c()`.
#' @param strata The column(s) of `data` that hold the strata, chosen the same
#'   way.
#' @param v The number of folds, a whole number from 2 to the number of
#'   groups.
#' @param repeats The number of repeats of the whole cross-validation.
#' @param breaks The number of quantile bins for a numeric `strata` column
#'   with more than five distinct values, a whole number of at least 2.
#' @param method `"balance"` (the default) or `"greedy"`; see
#'   [stratified_group_folds()].
#' @param ... Further arguments passed on to the placement of the groups.
#' @return An `rset` of class `"stratified_group_vfold_cv"` (also
#'   `"group_vfold_cv"`, `"vfold_cv"`, `"group_rset"` and `"rset"`): a tibble
#'   with a column `splits` and, as in [rsample::vfold_cv()], an `id` column
#'   `Fold1`, `Fold2`, ... or, with repeats, `id` (`Repeat1`, ...) and `id2`
#'   (`Fold1`, ...). Its attributes `v`, `repeats`, `group`, `strata`,
#'   `breaks` and `method` record the call.
#' @seealso [stratified_group_initial_split()] for a training and test split,
#'   [fold_balance()] to check the folds.
#' @export
#' @examplesIf requireNamespace("rsample", quietly = TRUE)
#' # pbcseq: repeated visits of 312 patients; a transplant (status 1) is rare.
#' pbcseq <- survival::pbcseq
#' folds <- stratified_group_vfold_cv(pbcseq, group = id, strata = status, v = 5)
#' folds
#' rsample::assessment(folds$splits[[1]])[1:3, 1:6]
#'
#' # The held-out rows of each fold, by status
#' held_out <- rsample::tidy(folds)
#' held_out <- held_out[held_out$Data == "Assessment", ]
#' table(held_out$Fold, pbcseq$status[held_out$Row])
#'
#' # Two columns of strata; repeats reproducible with set.seed()
#' set.seed(1)
#' stratified_group_vfold_cv(pbcseq, id, c(status, trt), v = 5, repeats = 2)
stratified_group_vfold_cv <- function(data, group, strata, v = 5, repeats = 1,
                                      breaks = 4, method = c("balance", "greedy"),
                                      ...) {
  call <- sys.call()
  require_package("rsample", call)
  check_data_frame(data, call)
  v <- check_whole_number(v, "v", 2L, call)
  repeats <- check_whole_number(repeats, "repeats", 1L, call)
  breaks <- check_whole_number(breaks, "breaks", 2L, call)
  method <- check_method(method, c("balance", "greedy"), call)
  chosen <- selected_group_strata(substitute(group), substitute(strata), data,
                                  parent.frame(), breaks, call)
  g <- chosen$g
  s <- chosen$s
  check_folds_fit_groups(v, max(g), "v", call)
  check_repeats_can_differ(v, max(g), repeats, "v", call)

  folds <- repeated_fold_ids(s, g, v, repeats, method, call = call, ...)
  splits <- unlist(lapply(unname(folds), fold_splits, data = data, v = v,
                          class = c("stratified_group_vfold_split",
                                    "group_vfold_split", "vfold_split")),
                   recursive = FALSE)
  fold_ids <- padded_names("Fold", v)
  ids <- if (repeats == 1L) {
    tibble::tibble(id = fold_ids)
  } else {
    tibble::tibble(id = rep(padded_names("Repeat", repeats), each = v),
                   id2 = rep(fold_ids, times = repeats))
  }
  rsample::new_rset(
    splits = splits, ids = ids,
    attrib = list(v = v, repeats = repeats, group = chosen$group_columns,
                  strata = chosen$strata_columns, breaks = breaks, method = method),
    subclass = c("stratified_group_vfold_cv", "group_vfold_cv", "vfold_cv",
                 "group_rset", "rset"))
}

# One rsplit per fold of a fold id vector: the fold is the assessment set.
fold_splits <- function(folds, data, v, class) {
  lapply(seq_len(v), function(f) {
    split <- rsample::make_splits(list(analysis = which(folds != f),
                                       assessment = which(folds == f)),
                                  data = data)
    class(split) <- c(class, class(split))
    split
  })
}

# Shown by print() above the tibble, as rsample's own rsets do.
#' @export
pretty.stratified_group_vfold_cv <- function(x, ...) {
  details <- attributes(x)
  text <- sprintf("Stratified group %d-fold cross-validation", details$v)
  if (details$repeats > 1L) {
    text <- paste(text, "repeated", details$repeats, "times")
  }
  text
}

#' @export
print.stratified_group_vfold_cv <- function(x, ...) {
  cat("#", pretty(x), "\n")
  table <- x
  class(table) <- setdiff(class(x), c("stratified_group_vfold_cv", "group_vfold_cv",
                                      "vfold_cv", "group_rset", "rset"))
  print(table, ...)
  invisible(x)
}
