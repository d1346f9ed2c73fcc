# The one query that stratified_group_folds_db() runs on the data: the
# number of rows of each group in each stratum, counted by the engine
# (database or Spark) and collected as a local data frame. Column names reach
# the SQL only through dbplyr, which quotes them with the back end's rules.

# Returns list(group, stratum: the labels as the back end returns them,
# n: doubles), one element per group and stratum present, NULL labels
# included as NA.
engine_cells <- function(data, group, strata) {
  # A grouping of the lazy table would add its own columns to the count.
  data <- dplyr::ungroup(data)
  # Renaming inside select() reads both columns from the table, so it works
  # whatever the columns are called, and also when both are the same column.
  labels <- dplyr::select(data, dplyr::all_of(c(group = group, stratum = strata)))
  counts <- dplyr::count(labels, !!as.name("group"), !!as.name("stratum"), name = "n")
  # Ungrouped, the collected counts come without dplyr's index of the groups.
  cells <- dplyr::collect(dplyr::ungroup(counts))
  list(group = cells$group, stratum = cells$stratum,
       n = counts_as_double(cells$n))
}
