# Numeric stratification variables cut at their quantiles into bins. The
# engine computes the cuts (type-7 quantiles, as stats::quantile() gives
# them) and the bins from the sorted distinct values and the rows of each,
# which is all the quantiles of the rows depend on: rows in memory and the
# counted cells of a database get the same bins. Here the values are counted
# and the message is worded.

# Numeric columns with more distinct values than the engine's threshold are
# binned (rsample's make_strata() uses the same one).
max_unbinned_values <- function() engine_limits()$max_unbinned_values

# A variable of a data frame or list (one value per row): a numeric column
# with many distinct values (a continuous outcome) would make a stratum of
# every value, so it is cut at its quantiles into `breaks` bins first, with a
# message. At most one bin per distinct value, so the quantiles asked for
# stay within the data's size.
bin_if_continuous <- function(x, name, breaks) {
  if (!is_binnable(x)) return(x)
  # Integers within a narrow range have few values: no hashing of the column
  # (min() and max(), as range() would copy it).
  if (is.integer(x) && length(x) > 0L &&
      max(x) - min(x) < max_unbinned_values()) return(x)
  distinct <- sort(unique(x))
  if (length(distinct) <= max_unbinned_values()) return(x)
  position <- match(x, distinct)
  weight <- tabulate(position, length(distinct))
  bins_at_quantiles(distinct, weight, name, breaks)[position]
}

# One variable given alone (a vector of strata, one strata column): binned
# only when it is plainly continuous, doubles that are not all whole
# numbers, so that class labels stay classes however many there are.
bin_if_fractional <- function(x, name, breaks) {
  if (is_fractional(x)) bin_if_continuous(x, name, breaks) else x
}

# The counted cells of a variable: values, the stratum label of each cell;
# counts, its rows. Returns the values, or the bin of each cell, as the rows
# behind the cells would be binned. `fractional_only` applies the rule of a
# variable given alone (bin_if_fractional()).
bin_cells_if_continuous <- function(values, counts, name, breaks,
                                    fractional_only = FALSE) {
  if (!is_binnable(values) || (fractional_only && !is_fractional(values))) {
    return(values)
  }
  distinct <- sort(unique(values))
  if (length(distinct) <= max_unbinned_values()) return(values)
  position <- match(values, distinct)
  weight <- as.vector(rowsum(as.double(counts), position, reorder = TRUE))
  bins_at_quantiles(distinct, weight, name, breaks)[position]
}

# Numbers that can be cut: not a factor, not bit64's integer64 (doubles
# holding the bits of integers), nor a date or time (is.numeric() is FALSE
# for them).
is_binnable <- function(x) {
  is.numeric(x) && !is.factor(x) && !inherits(x, "integer64")
}

# Doubles (no missing value) not all whole numbers.
is_fractional <- function(x) {
  is_binnable(x) && is.double(x) && !anyNA(x) && any(x != trunc(x))
}

# The bin (1, 2, ...) of each sorted distinct value, at the quantiles of the
# rows behind them (weight: the rows of each), with the message.
bins_at_quantiles <- function(distinct, weight, name, breaks) {
  bins <- min(breaks, length(distinct))
  cuts <- .Call(`_quorvel_quantile_cuts`, as.double(distinct), as.double(weight), bins)
  message(binning_message(sprintf(paste0(
    "Stratifying by `%s` in %d bins at its quantiles: it is numeric with %d ",
    "distinct values (set `breaks` to change the number of bins)."),
    name, length(cuts) + 1L, length(distinct))))
  .Call(`_quorvel_quantile_bins`, as.double(distinct), cuts)
}

# The message of a binned variable, of class "quorvel_binning" so that a
# caller that bins the same columns again can leave it out.
binning_message <- function(text) {
  structure(class = c("quorvel_binning", "message", "condition"),
            list(message = paste0(text, "\n"), call = NULL))
}
