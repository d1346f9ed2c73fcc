# The worker behind every entry that starts from labels per row: recodes the
# labels, places the groups in native code and returns one fold id (1..k) per
# row.
#
# placement: NULL for the default order (computed from the groups
# themselves), "shuffle" for one sample.int() permutation of the groups, or a
# function(size) that takes each group's number of rows (by dense group id)
# and returns the group ids in the order of placement.
group_folds <- function(strata, group, k, method, placement = NULL,
                        refine = FALSE, call = sys.call(-1L)) {
  s <- dense_ids(strata, plain = FALSE)
  g <- dense_ids(group, plain = FALSE)
  n_strata <- length(s$labels)
  n_groups <- length(g$labels)
  if (n_groups < k) warn_few_groups(k, n_groups, call)
  placement <- resolve_placement(placement, function() tabulate(g$id, n_groups),
                                 n_groups)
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
                        placement = NULL, refine = FALSE) {
  count <- as.double(count)
  placement <- resolve_placement(
    placement, function() as.vector(rowsum(count, group, reorder = TRUE)),
    n_groups)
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

warn_few_groups <- function(k, n_groups, call) {
  warning(structure(
    class = c("quorvel_warning", "warning", "condition"),
    list(message = sprintf("`k` is %d but there are only %d groups: %d %s empty.",
                           k, n_groups, k - n_groups,
                           if (k - n_groups == 1L) "fold stays" else "folds stay"),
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
