# Placement orders for repeated cross-validation. Repeats must differ, but a
# random order of all groups spreads the strata far less evenly than the fixed
# order (larger groups first, then larger deviation from the counts a fold
# expects). So a repeat keeps that order and randomises only what costs
# little:
#   * groups of one size and one deviation (in practice: the same stratum
#     counts, hence interchangeable) come in a random order;
#   * each distinct group size gets a random multiplicative nudge, so groups
#     of similar size (within about `size_jitter` on the log scale) swap
#     places while groups of one size stay together.
# bench/repeats/ measures the cost against the fixed order and a full shuffle.

# Standard deviation of the per-size nudge on the log scale.
default_size_jitter <- 0.1

# s, g: 1-based dense stratum and group ids (s a list of them with several
# stratification variables). Returns a function(size) for the `placement` of
# group_folds(): each call draws a new order with the R random number
# generator.
repeat_placement <- function(s, g, k, size_jitter = default_size_jitter) {
  n_groups <- max(g)
  deviation <- group_deviation(s, g, n_groups, k)
  function(size) {
    sizes <- unique(size)
    nudge <- stats::rnorm(length(sizes), sd = size_jitter)
    key <- log(size) + nudge[match(size, sizes)]
    order(-key, -deviation, sample.int(n_groups), method = "radix")
  }
}

# Per group, k^2 times the squared distance of its stratum counts c from the
# counts N / k a fold is expected to hold: the sum over the strata of every
# variable of (k c - N)^2, from the engine. Whole numbers, so that groups with
# the same counts in every variable tie exactly.
group_deviation <- function(s, g, n_groups, k) {
  s <- if (is.list(s)) lapply(s, as.integer) else as.integer(s)
  n_strata <- if (is.list(s)) vapply(s, max, integer(1)) else max(s)
  .Call(`_quorvel_group_deviation`, s, as.integer(g), n_strata, n_groups, k)
}
