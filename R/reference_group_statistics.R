# Group-level statistics from the native group-statistics routine, which
# takes the rows sorted by group and writes its results per observation.

# s, g: 1-based dense stratum and group ids. Returns the row order that sorts
# by group (by_group), and per group: its first position in that order
# (first), size, rss (squared distance of its stratum counts from the counts a
# fold is expected to hold), dot (overlap of its counts with those expected
# counts) and min_key (the 0-based group id, the routine's order key).
group_statistics <- function(s, g, n_groups, k) {
  by_group <- order(g, method = "radix")
  sorted_group <- g[by_group] - 1L
  sorted_strata <- s[by_group] - 1L
  n <- length(by_group)
  # Four separate allocations: the routine writes into them in place.
  rss <- numeric(n)
  neg_size <- numeric(n)
  neg_dot <- numeric(n)
  min_key <- numeric(n)
  .Call(`_quorvel_set_RSS_stats_interface`, sorted_strata, sorted_group,
        sorted_group, k, rss, neg_size, neg_dot, min_key)
  size <- tabulate(g, n_groups)
  first <- cumsum(c(1L, size[-n_groups]))
  list(by_group = by_group, first = first, size = size, rss = rss[first],
       dot = -neg_dot[first], min_key = min_key[first])
}
