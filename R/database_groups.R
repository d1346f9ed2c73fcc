# Placement of the groups that the database counted: the cells of every
# stratification variable (from collect_engine_cells()) become one fold per
# group of the database, the group numbered `gid` there.
#
# The engine sees the groups and strata in the order of their labels as R
# sorts them (character values in the C locale, 64-bit integers by value),
# as stratified_group_folds() sees the labels of the same rows; so wherever R
# and the database tell the same groups apart, each group gets exactly the
# fold of the rows in memory. The database's numbers break the ties where
# they do not.

# cells: a named list, one element per stratification variable, as
# collect_engine_cells() returns them; columns: list(group = , strata = the
# column of each variable) for the messages. Returns list(fold: the fold of
# each database group, by gid; label: the label of each database group, by
# gid; merged: TRUE where R reads two groups of the database as one value;
# split: TRUE where the database holds two labels R tells apart as one group).
place_database_groups <- function(cells, columns, k, options, breaks, call) {
  if (length(cells[[1L]]$n) == 0L) {
    abort_argument("`data` must have at least one row.", call)
  }
  for (j in seq_along(cells)) {
    check_database_labels(cells[[j]], c(group = columns$group,
                                        strata = columns$strata[[j]]), call)
  }
  first <- cells[[1L]]
  groups <- database_ids(first$group, first$gid)
  for (j in seq_along(cells)[-1L]) check_same_groups(cells[[j]], first, call)
  breaks <- check_breaks(breaks, sum(first$n), call)
  variables <- lapply(seq_along(cells), function(j) {
    x <- cells[[j]]
    # Binned as the rows in memory are: several variables as the columns of a
    # data frame, one alone as a vector of strata.
    stratum <- bin_cells_if_continuous(x$stratum, x$n, columns$strata[[j]], breaks,
                                       fractional_only = length(cells) == 1L)
    list(group = groups$engine[x$gid], stratum = stratum, n = x$n)
  })
  names(variables) <- columns$strata
  placed <- folds_of_variable_cells(variables, k, options, call)
  # placed$group holds the engine ids 1, 2, ... in order, placed$fold theirs.
  fold <- placed$fold[match(groups$engine, placed$group)]
  list(fold = fold, label = groups$label, engine = groups$engine,
       merged = groups$merged, split = groups$split)
}

# labels: the label of each cell as read into R; number: the database's
# dense number of the cell's value. Returns list(engine: the engine id of
# each database value, by number; label: the label that stands for it;
# merged, split: see above).
database_ids <- function(labels, number) {
  r <- dense_ids(labels)$id
  n <- max(number)
  # The smallest R id among the cells of each database value stands for it.
  by_number <- order(number, r)
  first <- by_number[!duplicated(number[by_number])]
  # DENSE_RANK() numbers the values 1, 2, ... without gaps.
  stopifnot(length(first) == n)
  representative <- r[first]
  engine <- integer(n)
  engine[order(representative, seq_len(n))] <- seq_len(n)
  list(engine = engine, label = labels[first],
       merged = anyDuplicated(representative) > 0L,
       split = any(r != representative[number]))
}

# Labels that the engine can take: atomic values, neither NULL nor NaN.
check_database_labels <- function(cells, columns, call) {
  labels <- list(group = cells$group, strata = cells$stratum)
  for (arg in names(labels)) {
    x <- labels[[arg]]
    check_label_column(x, columns[[arg]], arg, "data", call)
    if (is.double(x) && !inherits(x, "integer64") && anyNA(x)) {
      # Not a number is a value of its own in the database, not a NULL;
      # stratified_group_folds() refuses it as a label all the same.
      nan <- is.nan(x)
      if (any(nan)) {
        count <- sum(cells$n[nan])
        abort_argument(sprintf("Column `%s` (`%s`) is NaN (not a number) in %s %s of `data`; labels must be numbers: filter or recode these rows first.",
                               columns[[arg]], arg, format(count, scientific = FALSE),
                               if (count == 1) "row" else "rows"), call)
      }
    }
  }
  check_cell_labels(labels, columns, cells$n, "data", call)
}

# Every variable counts the same rows: the same groups with the same number
# of rows. A mismatch means that the data changed between the queries.
check_same_groups <- function(cells, first, call) {
  totals <- function(x) as.vector(rowsum(x$n, x$gid, reorder = TRUE))
  if (max(cells$gid) != max(first$gid) || !identical(totals(cells), totals(first))) {
    abort_quorvel("The rows of `data` changed while they were counted (the stratification variables count different groups or rows); run the call again on data that stay put, such as a table copied with `dplyr::compute()`.",
                  call, "quorvel_database_error")
  }
}
