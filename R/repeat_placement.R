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
  # With several variables the deviations add up: whole numbers still, so
  # groups with the same counts in every variable still tie exactly.
  variables <- if (is.list(s)) s else list(s)
  deviation <- 0
  for (x in variables) deviation <- deviation + group_deviation(x, g, n_groups, k)
  function(size) {
    sizes <- unique(size)
    nudge <- stats::rnorm(length(sizes), sd = size_jitter)
    key <- log(size) + nudge[match(size, sizes)]
    order(-key, -deviation, sample.int(n_groups), method = "radix")
  }
}

# Per group, k^2 times the squared distance of its stratum counts c from the
# counts N / k a fold is expected to hold: sum over strata of (k c - N)^2.
# Whole numbers computed from the counts alone, so groups with the same counts
# tie exactly.
group_deviation <- function(s, g, n_groups, k) {
  # Doubles throughout: k * count overflows integers for large k.
  k <- as.double(k)
  total <- as.double(tabulate(s))
  by_cell <- order(g, s, method = "radix")
  cell_g <- g[by_cell]
  cell_s <- s[by_cell]
  n <- length(by_cell)
  start <- which(c(TRUE, cell_g[-1L] != cell_g[-n] | cell_s[-1L] != cell_s[-n]))
  count <- diff(c(start, n + 1L))
  expected <- total[cell_s[start]]
  # Strata absent from a group contribute N^2; present ones replace it.
  change <- (k * count - expected)^2 - expected^2
  per_group <- numeric(n_groups)
  per_group[unique(cell_g[start])] <- rowsum(change, cell_g[start],
                                             reorder = FALSE)[, 1L]
  sum(total^2) + per_group
}
