# The worker behind every entry that starts from labels per row: recodes the
# labels, places the groups and returns one fold id (1..k) per row.
#
# placement: NULL for the default order (computed from the groups
# themselves), "shuffle" for one sample.int() permutation of the groups, or a
# function(size) that takes each group's number of rows (by dense group id)
# and returns the group ids in the order of placement.
group_folds <- function(strata, group, k, method, placement = NULL,
                        refine = FALSE, call = sys.call(-1L)) {
  s <- dense_ids(strata)$id
  g <- dense_ids(group)$id
  n_groups <- max(g)
  if (n_groups < k) warn_few_groups(k, n_groups, call)
  if (is.character(placement)) {
    placement <- sample.int(n_groups)
  } else if (is.function(placement)) {
    placement <- check_placement(placement(tabulate(g, n_groups)), n_groups)
  }
  if (is.null(placement)) {
    stats <- group_statistics(s, g, n_groups, k)
    return(assign_groups(s, g, k, method, default_placement(stats),
                         stats$by_group))
  }
  assign_groups(s, g, k, method, placement)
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

# Folds of groups given by their stratum counts (one row per group and
# stratum, any order; cells of one group and stratum are summed).
#   group, stratum: 1-based dense ids, as dense_ids() gives for the labels;
#   count: positive whole numbers.
# placement as in group_folds(); returns one fold id (1..k) per group id.
count_folds <- function(group, stratum, count, n_groups, n_strata, k, method,
                        placement = NULL, refine = FALSE) {
  rows <- rep.int(seq_along(count), count)
  folds <- suppressWarnings(group_folds(stratum[rows], group[rows], k, method,
                                        placement, refine))
  group_fold <- integer(n_groups)
  group_fold[group[rows]] <- folds
  group_fold
}
