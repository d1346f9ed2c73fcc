#' Repeated stratified folds that keep every group whole
#'
#' Draws several fold assignments of the kind [stratified_group_folds()]
#' makes, for repeated cross-validation: each keeps every group whole in one
#' fold and spreads the strata evenly, and the repeats differ from one
#' another.
#'
#' `strata` may hold several stratification variables (a data frame, a list
#' of vectors or a logical matrix of labels), each balanced on its own in
#' every repeat, as in [stratified_group_folds()] (see its section Several
#' stratification variables).
#'
#' `k` may be at most the number of groups: more folds are an error that
#' says how many groups there are. With `k` equal to the number of groups,
#' every group is a fold of its own and all repeats would be the same: more
#' than one repeat is then an error.
#'
#' The first repeat uses the fixed placement order of
#' [stratified_group_folds()] (the same folds as `shuffle = FALSE`). Each
#' further repeat keeps that order where it matters for the balance and draws
#' at random where it costs little: groups of one size with the same stratum
#' counts, which are interchangeable, come in a random order, and groups of
#' similar size (within about 10%) may swap places. The random numbers come
#' from R's generator, so [set.seed()] reproduces the repeats.
#'
#' How their balance compares with the fixed order's and with a random order
#' of all groups is measured in the article "How it works" of the package's
#' website (`vignettes/articles/how-it-works.Rmd`), with its command.
#'
#' @inheritParams stratified_group_folds
#' @param repeats The number of repeats, a whole number of at least 1. All
#'   repeats' fold ids together must fit the table bound
#'   (`quorvel.max_table_bytes`, 2 GiB by default), and their placements the
#'   bound on steps (see [stratified_group_folds()], section Cost and its
#'   bounds): beyond either the call stops with an error of class
#'   `"quorvel_too_costly"`.
#' @param ... Not used: any further argument is an error (the repeats draw
#'   their own placement orders; there is no `shuffle`).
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
#'
#' # Several variables balanced in every repeat
#' folds <- repeated_group_folds(colon[c("status", "rx", "sex")], colon$id,
#'                               k = 5, repeats = 2)
#' table(fold = folds$Rep2, rx = colon$rx)
repeated_group_folds <- function(strata, group, k = 5, repeats = 5,
                                 method = c("balance", "greedy"),
                                 refine = TRUE, breaks = 4, ...,
                                 size_tolerance = 0.01) {
  call <- sys.call()
  check_repeats_dots(list(...), call)
  strata <- row_strata(strata, group, breaks, call)
  k <- check_fold_count(k, call)
  repeats <- check_whole_number(repeats, "repeats", 1L, call)
  method <- check_method(method, call)
  refine <- check_flag(refine, "refine", call)
  size_tolerance <- check_size_tolerance(size_tolerance, call)
  g <- dense_ids(group)$id
  n_groups <- max(g)
  check_folds_fit_groups(k, n_groups, "k", call)
  check_repeats_can_differ(k, n_groups, repeats, "k", call)
  s <- if (is_variable_list(strata)) {
    lapply(strata, function(x) dense_ids(x)$id)
  } else {
    dense_ids(strata)$id
  }
  repeated_fold_ids(s, g, k, repeats, method, call = call, refine = refine,
                    size_tolerance = size_tolerance)
}

# Arguments that repeated_group_folds() does not have end in a classed error
# that names them (the repeats draw their own placement orders, so there is
# no `shuffle` or `placement` to pass).
check_repeats_dots <- function(dots, call) {
  if (length(dots) == 0L) return(invisible())
  names <- names(dots)
  if (is.null(names) || !nzchar(names[[1L]])) {
    abort_argument(sprintf("repeated_group_folds() takes no further unnamed arguments; got %d.",
                           length(dots)), call)
  }
  hint <- if (names[[1L]] %in% c("shuffle", "placement")) {
    ": every repeat after the first already places the groups in a new random order"
  } else {
    ""
  }
  abort_argument(sprintf("`%s` is not an argument of repeated_group_folds()%s.",
                         names[[1L]], hint), call)
}

# s: 1-based dense stratum ids, or a list of them (one vector per variable);
# g: dense group ids. Returns the list of fold id vectors, the first from the
# fixed order, the others from repeat_placement().
repeated_fold_ids <- function(s, g, k, repeats, method, call, refine = TRUE,
                              ...) {
  check_repeat_cost(length(g), max(g), s, k, repeats, method, call)
  folds <- vector("list", repeats)
  folds[[1L]] <- group_folds(s, g, k, method, refine = refine, call = call, ...)
  if (repeats > 1L) {
    placement <- repeat_placement(s, g, k)
    for (r in seq_len(repeats)[-1L]) {
      # The warnings (folds left empty, strata that look continuous) were
      # given with the first repeat.
      folds[[r]] <- suppressWarnings(
        group_folds(s, g, k, method, placement = placement, refine = refine,
                    call = call, ...))
    }
  }
  names(folds) <- padded_names("Rep", repeats)
  folds
}

# Repeats multiply the work and the result: refuse before the first repeat
# when the fold ids of all repeats would exceed the table bound, or the
# placements together the bound on steps (the engine's figures).
check_repeat_cost <- function(n, n_groups, s, k, repeats, method, call) {
  if (repeats == 1L) return(invisible())
  n_strata <- if (is.list(s)) vapply(s, max, 1L) else max(s)
  cost <- placement_cost(n, n_groups, n_strata, k, method, repeats)
  if (identical(cost$exceeded, "table_bytes")) {
    abort_too_costly(sprintf(
      "`repeats` = %s would need fold ids of %s bytes (limit %s, option `quorvel.max_table_bytes`): use fewer repeats. Set the option to Inf to go ahead anyway.",
      format_count(repeats), format_count(cost$table_bytes), format_count(cost$limit)), call)
  }
  if (identical(cost$exceeded, "steps")) {
    abort_too_costly(sprintf(
      "`repeats` = %s would need about %s steps, hours of work (limit %s, option `quorvel.max_steps`): use fewer repeats. Set the option to Inf to go ahead anyway.",
      format_count(repeats), format_count(cost$steps), format_count(cost$limit)), call)
  }
  invisible()
}

# "Fold1".."Fold9", or "Fold01".."Fold10" from ten on: the names caret and
# rsample give, which also sort in numeric order.
padded_names <- function(prefix, n, width = nchar(n)) {
  sprintf("%s%0*d", prefix, width, seq_len(n))
}
