#' Stratified group V-fold cross-validation for tidymodels
#'
#' Splits a data frame into `v` folds that keep every group whole and spread
#' the strata evenly, and returns them as an rsample resampling object (an
#' `rset`) that rsample's [rsample::analysis()], [rsample::assessment()] and
#' `tidy()` accept. It carries the classes of [rsample::group_vfold_cv()],
#' which tune's `fit_resamples()`, `tune_grid()` and `last_fit()` take. The
#' arguments come in rsample's order, `(data, group, v, repeats, ...,
#' strata)`, and those after `...` must be named, as in
#' [rsample::group_vfold_cv()]. Unlike [rsample::group_vfold_cv()], the
#' strata may vary within a group: a patient whose records have different
#' outcomes is still kept whole, and every fold still gets its share of each
#' outcome.
#'
#' Without `strata`, the folds balance the sizes of the groups alone: every
#' fold gets about the same number of rows. Several `strata` columns are
#' several stratification variables, each spread evenly over the folds on
#' its own (not the combinations of their values, whose cells soon become
#' too small to balance). For one stratum per combination instead, stratify
#' by one column made with [interaction()], as in the examples. A numeric
#' `strata` column with more than five distinct values (a continuous
#' outcome, say) would make a stratum of every value, so it is cut at its
#' quantiles into `breaks` bins first, with a message, as rsample does.
#' Several `group` columns combine into one group per combination.
#'
#' With `repeats = 1`, the folds are those of [stratified_group_folds()]: they
#' come from a fixed order of the groups, so no random numbers are drawn and
#' the same data always give the same folds. With more repeats, the first is
#' that same split and the others are drawn as [repeated_group_folds()]
#' draws them, randomising only what costs little balance; [set.seed()]
#' reproduces them. [rsample::reshuffle_rset()] gives new folds: it draws
#' every repeat that way, the first one too.
#'
#' tune reads the session's random seed when it fits the resamples, and a
#' fresh session has none until something draws a random number. So where
#' no seed exists yet, this function starts R's generator as R does on
#' first use (it calls `stats::runif(1)`); an existing seed is left as it
#' is. The rset works with tune whether or not quorvel is attached: rsample
#' looks this function up by the name of the rset's first class
#' ([rsample::reshuffle_rset()] does, and from rsample 1.2 on so does the
#' internal helper through which tune reads the arguments that made the
#' rset), and while quorvel is loaded that name is found even when quorvel
#' is not attached.
#'
#' @param data A data frame.
#' @param group The column(s) of `data` that hold the groups, chosen as in
#'   `dplyr::select()`: a bare name, a string, or several combined with `c()`.
#'   A number is refused: where it was meant as `v`, the error says so.
#' @param v The number of folds, a whole number from 2 to the number of
#'   groups.
#' @param repeats The number of repeats of the whole cross-validation.
#' @param ... Not used: the arguments after it must be named. An unknown
#'   argument is an error that names it.
#' @param strata `NULL` (the default) to balance the group sizes alone, or
#'   the column(s) of `data` that hold the strata, chosen as `group` is;
#'   several columns are several variables, each balanced on its own.
#' @param breaks The number of quantile bins for a numeric `strata` column
#'   with more than five distinct values, a whole number from 2 to the
#'   number of rows (a column gets at most one bin per distinct value).
#' @param method `"balance"` (the default) or `"greedy"`; see
#'   [stratified_group_folds()].
#' @return An `rset` of class `"stratified_group_vfold_cv"` (also
#'   `"group_vfold_cv"`, `"vfold_cv"`, `"group_rset"` and `"rset"`): a tibble
#'   with a column `splits` and, as in [rsample::vfold_cv()], an `id` column
#'   `Fold1`, `Fold2`, ... or, with repeats, `id` (`Repeat1`, ...) and `id2`
#'   (`Fold1`, ...). Its attributes `v`, `repeats`, `group`, `strata` (absent
#'   without strata), `breaks` and `method` record the call.
#' @seealso [stratified_group_initial_split()] for a training and test split,
#'   [fold_balance()] to check the folds.
#' @export
#' @examplesIf requireNamespace("rsample", quietly = TRUE)
#' # colon: two records (recurrence, death) of each of 929 patients; the
#' # status differs between the two records of 92 patients, so
#' # rsample::group_vfold_cv(colon, id, strata = status) refuses to
#' # stratify: "`strata` must be constant across all members of each `group`".
#' colon <- survival::colon
#' folds <- stratified_group_vfold_cv(colon, id, v = 5, strata = status)
#' folds
#' rsample::assessment(folds$splits[[1]])[1:3, 1:6]
#'
#' # The held-out rows of each fold, by status
#' held_out <- rsample::tidy(folds)
#' held_out <- held_out[held_out$Data == "Assessment", ]
#' table(held_out$Fold, colon$status[held_out$Row])
#'
#' # Two variables, each balanced on its own; repeats reproducible with
#' # set.seed()
#' set.seed(1)
#' stratified_group_vfold_cv(colon, id, v = 5, repeats = 2, strata = c(status, rx))
#'
#' # One stratum per combination of status and treatment instead
#' colon$status_rx <- interaction(colon$status, colon$rx)
#' stratified_group_vfold_cv(colon, id, v = 5, strata = status_rx)
#'
#' # Without strata: folds of whole patients and even sizes
#' stratified_group_vfold_cv(colon, id, v = 10)
stratified_group_vfold_cv <- function(data, group, v = 5, repeats = 1, ...,
                                      strata = NULL, breaks = 4,
                                      method = c("balance", "greedy")) {
  call <- sys.call()
  reshuffle <- called_by_reshuffle_rset(sys.parent())
  require_package("rsample", call)
  check_entry_dots(match.call(expand.dots = FALSE)$..., vfold_arguments, call)
  check_data_frame(data, call)
  v <- check_whole_number(number_argument(v, substitute(v), data, "v", call),
                          "v", 2L, call)
  repeats <- check_whole_number(
    number_argument(repeats, substitute(repeats), data, "repeats", call),
    "repeats", 1L, call)
  breaks <- check_breaks(breaks, nrow(data), call)
  method <- check_method(method, call)
  chosen <- selected_group_strata(substitute(group), substitute(strata), data,
                                  parent.frame(), breaks, call,
                                  number_hint = fold_count_hint)
  g <- chosen$g
  s <- strata_for_engine(chosen$s)
  check_folds_fit_groups(v, max(g), "v", call)
  check_repeats_can_differ(v, max(g), repeats, "v", call)

  folds <- if (reshuffle) {
    reshuffled_fold_ids(s, g, v, repeats, method, call)
  } else {
    repeated_fold_ids(s, g, v, repeats, method, call = call)
  }
  ensure_random_seed()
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
  strata_columns <- if (length(chosen$strata_columns)) chosen$strata_columns
  rsample::new_rset(
    splits = splits, ids = ids,
    attrib = list(v = v, repeats = repeats, group = chosen$group_columns,
                  strata = strata_columns, breaks = breaks, method = method),
    subclass = c("stratified_group_vfold_cv", "group_vfold_cv", "vfold_cv",
                 "group_rset", "rset"))
}

vfold_arguments <- c("data", "group", "v", "repeats", "strata", "breaks", "method")

# A whole number of at least 2 where a column is meant is most likely `v`.
fold_count_hint <- function(x) if (x >= 2 && x == round(x)) "v"

# rsample::reshuffle_rset() re-runs the function named by an rset's first
# class with the arguments recorded in its attributes, expecting new random
# folds. The first repeat here comes from a fixed order and would come back
# unchanged, so called from there every repeat is drawn as the further
# repeats of repeated_group_folds() are.
called_by_reshuffle_rset <- function(parent) {
  parent > 0L && isNamespaceLoaded("rsample") &&
    identical(sys.function(parent), getExportedValue("rsample", "reshuffle_rset"))
}

reshuffled_fold_ids <- function(s, g, v, repeats, method, call) {
  if (v == max(g)) {
    abort_argument(sprintf("rsample::reshuffle_rset() cannot give new folds when `v` equals the number of groups (%d): each group is a fold of its own.",
                           v), call)
  }
  repeated_fold_ids(s, g, v, repeats + 1L, method, call = call)[-1L]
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
