# The row-level path through the four native routines: the reference that
# the group-level engine must match fold for fold. Not used by the exported
# functions; the tests compare the engine with it.
#
# Assignment of whole groups to folds, given the order in which the groups are
# placed. Both native rules take the groups in the order of their ids (runs of
# rows sorted by id), so the groups are relabelled by their placement rank.

# Folds per row through the routines: placement NULL for the default order,
# else the group ids in the order of placement.
reference_group_folds <- function(strata, group, k, method, placement = NULL) {
  s <- dense_ids(strata)$id
  g <- dense_ids(group)$id
  n_groups <- max(g)
  if (is.null(placement)) {
    stats <- group_statistics(s, g, n_groups, k)
    return(assign_groups(s, g, k, method, default_placement(stats),
                         stats$by_group))
  }
  assign_groups(s, g, k, method, placement)
}

# Size in bytes of the dense routine's strata x groups table (8 bytes a cell)
# above which "balance" sorts the rows and uses the limited-memory routine.
default_dense_table_bytes <- 32 * 2^20

dense_table_bytes <- function() {
  limit <- getOption("quorvel.dense_table_bytes", default_dense_table_bytes)
  if (!is.numeric(limit) || length(limit) != 1L || is.na(limit)) {
    stop("option `quorvel.dense_table_bytes` must be a single number of bytes.",
         call. = FALSE)
  }
  limit
}

# Whether the std-balance rule runs on the dense table.
use_dense_table <- function(n_strata, n_groups, limit = dense_table_bytes()) {
  as.double(n_strata) * n_groups * 8 <= limit
}

# The row order that puts the groups in placement order, each group's rows
# together. by_group, when given, is the row order that sorts by group id and
# saves a sort.
rows_in_placement_order <- function(g, rank, by_group = NULL) {
  if (is.null(by_group)) return(order(rank[g], method = "radix"))
  placement <- order(rank)
  size <- tabulate(g, length(rank))
  first <- cumsum(c(1L, size[-length(size)]))
  by_group[sequence(size[placement], from = first[placement])]
}

# s, g: 1-based dense ids; placement: the group ids in the order of placement.
# Returns 1-based fold ids in the row order of s and g.
assign_groups <- function(s, g, k, method, placement, by_group = NULL,
                          dense_limit = dense_table_bytes()) {
  n_groups <- length(placement)
  rank <- integer(n_groups)  # 0-based placement rank of each group
  rank[placement] <- seq_len(n_groups) - 1L
  if (method == "balance" && use_dense_table(max(s), n_groups, dense_limit)) {
    return(.Call(`_quorvel_stratified_group_cv_Velkora_interface`,
                 s - 1L, rank[g], k) + 1L)
  }
  rows <- rows_in_placement_order(g, rank, by_group)
  sorted_strata <- s[rows] - 1L
  sorted_rank <- rank[g[rows]]
  folds <- integer(length(rows))
  folds[rows] <- 1L + if (method == "balance") {
    .Call(`_quorvel_stratified_group_cv_VelkoraLimitedMemory_interface`,
          sorted_strata, sorted_rank, k)
  } else {
    .Call(`_quorvel_stratified_group_cv_RSS_interface`, sorted_strata,
          sorted_rank, k)
  }
  folds
}
