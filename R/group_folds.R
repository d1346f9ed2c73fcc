# The worker behind every entry that starts from labels per row: recodes the
# labels, places the groups in native code and returns one fold id (1..k) per
# row.
#
# placement: NULL for the default order (computed from the groups
# themselves), "shuffle" for one sample.int() permutation of the groups, or a
# function(size) that takes each group's number of rows (by dense group id)
# and returns the group ids in the order of placement. refine: whether moves
# and swaps of groups improve the placement afterwards.
group_folds <- function(strata, group, k, method, placement = NULL,
                        refine = TRUE, call = sys.call(-1L)) {
  s <- dense_ids(strata, plain = FALSE)
  g <- dense_ids(group, plain = FALSE)
  n_strata <- length(s$labels)
  n_groups <- length(g$labels)
  n <- length(g$id)
  group_sizes <- function() tabulate(g$id, n_groups)
  if (k >= n_groups) {
    return(one_group_per_fold(g$id, n_groups, k, placement, group_sizes, call))
  }
  if (n_strata > many_strata(n)) warn_many_strata(n_strata, n, call)
  check_placement_cost(n, n_groups, n_strata, k, method, call)
  placement <- resolve_placement(placement, group_sizes, n_groups)
  .Call(`_quorvel_engine_row_folds`, s$id, g$id, n_strata, n_groups, k,
        method, placement, refine)
}

# Folds of groups given by their stratum counts (one row per group and
# stratum, any order; cells of one group and stratum are summed).
#   group, stratum: 1-based dense ids, as dense_ids() gives for the labels;
#   count: positive whole numbers.
# placement as in group_folds(), with the group sizes formed from the counts;
# returns one fold id (1..k) per group id.
count_folds <- function(group, stratum, count, n_groups, n_strata, k, method,
                        placement = NULL, refine = TRUE,
                        call = sys.call(-1L)) {
  count <- as.double(count)
  group_sizes <- function() as.vector(rowsum(count, group, reorder = TRUE))
  if (k >= n_groups) {
    return(one_group_per_fold(seq_len(n_groups), n_groups, k, placement,
                              group_sizes, call))
  }
  check_placement_cost(sum(count), n_groups, n_strata, k, method, call)
  placement <- resolve_placement(placement, group_sizes, n_groups)
  .Call(`_quorvel_engine_count_folds`, as.integer(group), as.integer(stratum),
        count, n_groups, n_strata, k, method, placement, refine)
}

# NULL (the default order, computed in native code) or the group ids in the
# order of placement.
resolve_placement <- function(placement, group_sizes, n_groups) {
  if (is.null(placement)) return(NULL)
  if (identical(placement, "shuffle")) return(sample.int(n_groups))
  check_placement(placement(group_sizes()), n_groups)
}

# With at least as many folds as groups, each group is a fold of its own
# (leave-one-group-out), in O(n): fold i holds the i-th group of the
# placement order, the groups in the order of their labels by default.
one_group_per_fold <- function(g, n_groups, k, placement, group_sizes, call) {
  if (k > n_groups) warn_few_groups(k, n_groups, call)
  order <- resolve_placement(placement, group_sizes, n_groups)
  if (is.null(order)) return(as.vector(g, "integer"))
  rank <- integer(n_groups)
  rank[order] <- seq_len(n_groups)
  rank[g]
}

warn_few_groups <- function(k, n_groups, call) {
  warning(structure(
    class = c("quorvel_warning", "warning", "condition"),
    list(message = sprintf("`k` is %d but there are only %d groups: each group gets a fold of its own (%d folds).",
                           k, n_groups, n_groups),
         call = call)))
}

# A placement computed by a caller must be a permutation of the group ids.
check_placement <- function(placement, n_groups) {
  if (!is.numeric(placement) || length(placement) != n_groups ||
      anyNA(placement) || !all(sort.int(placement) == seq_len(n_groups))) {
    stop("internal error: a placement must be a permutation of the group ids",
         call. = FALSE)
  }
  as.integer(placement)
}
