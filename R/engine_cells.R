# The query that stratified_group_folds_db() runs on the data, once per
# stratification variable: the number of rows of each group in each stratum,
# counted by the engine (database or Spark). Column names reach the SQL only
# through dbplyr, which quotes them with the back end's rules.
#
# Beside the labels, the query numbers the groups with the database's own
# ordering (DENSE_RANK() OVER (ORDER BY group)). These numbers, not the
# labels read back into R, say which cells belong to one group: two values
# the database holds equal (under a case-insensitive collation, say) are one
# group, and two values it tells apart stay two groups even when R reads
# them back as the same value. The written table is made from these numbers
# inside the database, so it joins back with the database's equality.
# (Strata are told apart by their labels in R, as in memory: they decide
# only the balance, never which rows stay together.)

# A lazy query with the columns group, stratum (the labels), n (the rows)
# and gid (the dense number of the group, from 1).
engine_cells_query <- function(data, group, stratum) {
  # A grouping of the lazy table would add its own columns to the count.
  data <- dplyr::ungroup(data)
  # Renaming inside select() reads both columns from the table, so it works
  # whatever the columns are called, and also when both are the same column.
  labels <- dplyr::select(data, dplyr::all_of(c(group = group, stratum = stratum)))
  counts <- dplyr::ungroup(dplyr::count(labels, !!as.name("group"), !!as.name("stratum"),
                                        name = "n"))
  dplyr::mutate(counts, gid = dplyr::dense_rank(!!as.name("group")))
}

# The cells of a query (or of a table holding them) as local vectors:
# list(group, stratum: the labels as the back end returns them, NULL as NA;
# n: doubles; gid: integers, NA for NULL groups). `columns` names the data's
# columns, for the messages.
collect_engine_cells <- function(cells, columns, call) {
  mixed <- NULL
  cells <- database_step("counting the rows of each group and stratum",
    withCallingHandlers(dplyr::collect(cells), warning = function(w) {
      if (grepl("mixed type", conditionMessage(w), fixed = TRUE)) {
        mixed <<- c(mixed, conditionMessage(w))
        invokeRestart("muffleWarning")
      }
    }), call)
  if (!is.null(mixed)) abort_mixed_types(mixed[[1L]], columns, call)
  list(group = cells$group, stratum = cells$stratum, n = counts_as_double(cells$n),
       gid = as.integer(counts_as_double(cells$gid)))
}

# SQLite keeps a type per value, so a column may hold 1, 2, "x" and "y".
# RSQLite reads such a column as the type of its first values and turns the
# others into that type ("x" and "y" both into 0), with a warning: the labels
# read back would merge groups or strata. Refused, naming the column.
abort_mixed_types <- function(message, columns, call) {
  arg <- if (grepl("`stratum`", message, fixed = TRUE)) "strata" else "group"
  abort_argument(sprintf(paste0(
    "Column `%s` (`%s`) of `data` holds values of several types (%s), which R ",
    "can't read back as one column without changing some of them; cast it to ",
    "one type in the database first, e.g. with `dplyr::mutate()` and `as.character()`."),
    columns[[arg]], arg, sub("^.*mixed type, ", "", message)), call)
}
