#' Stratified group folds from counts per group and stratum
#'
#' Places whole groups into `k` folds, spreading each stratum evenly, from
#' the number of observations of each group in each stratum: what a `GROUP BY`
#' in a database, Spark SQL or an Arrow/Parquet pipeline gives. The placement
#' needs nothing else, so each group gets exactly the fold that
#' [stratified_group_folds()] gives it on the rows behind the counts.
#'
#' Rows of `counts` with the same group and stratum are added up; rows with a
#' count of zero are ignored (as the empty cells of [table()] should be), so a
#' group without any observation gets no fold. Labels are recoded as
#' [stratified_group_folds()] recodes them, from their sorted distinct values
#' (character values in the C locale, a factor by its levels, 64-bit integers
#' of the bit64 package by value), so the labels must have the type of the
#' rows' labels for the folds to match: the group `"10"` sorts before `"9"`,
#' the group `10` after `9`.
#'
#' With several strata columns (`strata = c(outcome, sex)`), each row of
#' `counts` is a joint cell, as `GROUP BY group, outcome, sex` gives it, and
#' each column is a stratification variable balanced on its own, as with a
#' data frame of strata in [stratified_group_folds()]: every variable's
#' counts are summed over the other columns, so the work grows with the
#' variables and their strata, not with the joint cells, and the folds are
#' those of [stratified_group_folds()] on the rows behind the counts.
#'
#' @param counts A data frame with one row per group and stratum (per group
#'   and combination of strata, with several strata columns).
#' @param group,strata,n The columns of `counts` that hold the group, the
#'   stratum and the number of observations, each as a bare name (`patient`)
#'   or a string (`"patient"`). A bare name is looked up among the columns
#'   first, then as a variable holding a column name. `strata` may name
#'   several columns, as `c(status, sex)` or a character vector. Group and
#'   stratum labels must not be missing; counts must be whole numbers from
#'   zero to 2^53 (integer, double or bit64's integer64).
#' @param k The number of folds, a whole number from 2 to the number of
#'   groups: more folds than groups is an error that says how many groups
#'   there are.
#' @param ... Passed on to the placement: `method` (`"balance"` or
#'   `"greedy"`), `shuffle`, `refine` and `size_tolerance`, as in
#'   [stratified_group_folds()].
#' @param breaks The number of bins into which a single `strata` column of
#'   numbers not all whole, with more than five distinct values, is cut at
#'   the quantiles of the rows behind the counts, with a message, as
#'   [stratified_group_folds()] cuts such a vector of strata: a whole number
#'   from 2 to the number of observations. Several `strata` columns are
#'   taken as they are.
#' @return A data frame with one row per group, in the order of the group
#'   labels: the group column (under its name in `counts`, with its values)
#'   and `fold`, an integer from 1 to `k`.
#' @seealso [stratified_group_folds_db()] to count and place the groups of a
#'   table in a database or on Spark without collecting its rows.
#' @export
#' @examples
#' colon <- survival::colon
#' counts <- aggregate(n ~ id + status, data = transform(colon, n = 1), FUN = sum)
#' folds <- stratified_group_folds_counts(counts, id, status, n, k = 5)
#' head(folds)
#'
#' # The same folds as from the rows:
#' by_row <- stratified_group_folds(colon$status, colon$id, k = 5)
#' identical(folds$fold[match(colon$id, folds$id)], by_row)
#'
#' # Several strata columns: each balanced on its own.
#' counts <- aggregate(n ~ id + status + rx, data = transform(colon, n = 1),
#'                     FUN = sum)
#' folds <- stratified_group_folds_counts(counts, id, c(status, rx), n, k = 5)
#' identical(folds$fold[match(colon$id, folds$id)],
#'           stratified_group_folds(colon[c("status", "rx")], colon$id, k = 5))
#'
#' # A contingency table works as well; its empty cells are ignored.
#' counts <- as.data.frame(table(id = colon$id, status = colon$status))
#' folds <- stratified_group_folds_counts(counts, "id", "status", "Freq", k = 5)
stratified_group_folds_counts <- function(counts, group, strata, n, k = 5, ...,
                                          breaks = 4) {
  call <- sys.call()
  if (!is.data.frame(counts)) {
    abort_argument(sprintf("`counts` must be a data frame, not %s.",
                           describe_value(counts)), call)
  }
  env <- parent.frame()
  columns <- names(counts)
  group <- column_argument(substitute(group), env, columns, "group", "counts", call)
  strata <- columns_argument(substitute(strata), env, columns, "strata", "counts", call)
  n <- column_argument(substitute(n), env, columns, "n", "counts", call)
  check_distinct_columns(stats::setNames(c(group, strata, n),
                                        c("group", rep("strata", length(strata)), "n")),
                         columns, call)
  check_group_not_fold(group, "counts", call)
  k <- check_fold_count(k, call)
  options <- placement_options(list(...), call)

  count <- observation_counts(counts[[n]], n, call)
  keep <- count > 0
  if (!any(keep)) {
    abort_argument(sprintf("Column `%s` (`n`) of `counts` must count at least one observation.",
                           n), call)
  }
  breaks <- check_breaks(breaks, sum(count), call)
  group_labels <- counts[[group]][keep]
  check_cell_labels(list(group = group_labels), c(group = group),
                    rep(1, sum(keep)), "counts", call)
  # Each row is a joint cell of all strata columns; every variable sees its
  # own margin (the engine sums the cells of one group and stratum), so the
  # work follows the variables, not their joint cells.
  variables <- lapply(strata, function(column) {
    labels <- counts[[column]][keep]
    check_cell_labels(list(strata = labels), c(strata = column),
                      rep(1, sum(keep)), "counts", call)
    # A strata column alone is binned as a vector of strata is.
    if (length(strata) == 1L) {
      labels <- bin_cells_if_continuous(labels, count[keep], column, breaks,
                                        fractional_only = TRUE)
    }
    list(group = group_labels, stratum = labels, n = count[keep])
  })
  names(variables) <- strata
  folds <- folds_of_variable_cells(variables, k, options, call)
  fold_table(folds, group)
}

# The counts column as doubles: whole numbers of at least zero.
observation_counts <- function(x, name, call) {
  x <- counts_as_double(x)
  if (!is.double(x) || is.object(x)) {
    abort_argument(sprintf("Column `%s` (`n`) of `counts` must be numeric, not %s.",
                           name, describe_value(x)), call)
  }
  bad <- is.na(x) | !is.finite(x) | x < 0 | x != trunc(x)
  if (any(bad)) {
    row <- which(bad)[1L]
    abort_argument(sprintf("Column `%s` (`n`) of `counts` must hold whole numbers of at least zero; row %d is %s.",
                           name, row, format(x[row])), call)
  }
  # Doubles count exactly up to 2^53.
  if (any(x > 2^53)) {
    row <- which(x > 2^53)[1L]
    abort_argument(sprintf("Column `%s` (`n`) of `counts` must hold counts of at most 2^53 (9007199254740992); row %d is %s.",
                           name, row, format(x[row], digits = 17L)), call)
  }
  x
}

# counts[[name]] reads the first of several columns of one name: a column
# used by name must be the only one of its name.
check_distinct_columns <- function(used, columns, call) {
  for (i in seq_along(used)) {
    same <- sum(columns == used[[i]])
    if (same > 1L) {
      abort_argument(sprintf(
        "`%s` = \"%s\" names %d columns of `counts`; give the columns distinct names first.",
        names(used)[[i]], used[[i]], same), call)
    }
  }
}
