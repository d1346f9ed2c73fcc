# Numeric stratification variables with many distinct values, among several
# variables, are cut at their quantiles into bins, as stratified_group_folds()
# cuts the rows' values (bin_if_continuous()): here from the counted cells,
# whose values and counts hold everything the quantiles of the rows need,
# without the rows themselves.

# values: the stratum label of each cell; counts: its rows. Returns the
# values, or their bins (1, 2, ...) with the message of bin_if_continuous().
bin_cells_if_continuous <- function(values, counts, name, breaks) {
  if (!is.numeric(values) || is.factor(values) || inherits(values, "integer64")) {
    return(values)
  }
  distinct <- sort(unique(values))
  n_values <- length(distinct)
  if (n_values <= max_unbinned_values) return(values)
  bins <- min(breaks, n_values)
  weight <- as.vector(rowsum(counts, match(values, distinct), reorder = TRUE))
  cuts <- unique(cell_quantiles(distinct, weight, seq_len(bins - 1L) / bins))
  message(sprintf(paste0("Stratifying by `%s` in %d bins at its quantiles: it is ",
                         "numeric with %d distinct values (set `breaks` to change ",
                         "the number of bins)."),
                  name, length(cuts) + 1L, n_values))
  findInterval(values, cuts, left.open = TRUE) + 1L
}

# The quantiles of type 7 (stats::quantile()'s default) of the rows behind
# sorted distinct values and their counts, computed as quantile() computes
# them from the order statistics at the positions it reads.
cell_quantiles <- function(distinct, weight, probs) {
  n <- sum(weight)
  ends <- cumsum(weight)
  order_statistic <- function(position) distinct[findInterval(position - 1, ends) + 1L]
  index <- 1 + max(n - 1, 0) * probs
  lo <- floor(index)
  hi <- ceiling(index)
  qs <- order_statistic(lo)
  upper <- order_statistic(hi)
  i <- which(index > lo & upper != qs)
  h <- (index - lo)[i]
  qs[i] <- (1 - h) * qs[i] + h * upper[i]
  qs
}
