# The worker behind every entry that starts from labels per row: recodes the
# labels, places the groups in native code and returns one fold id (1..k) per
# row.
#
# strata: one label vector, or a named list of label vectors of one length,
# one per stratification variable (each balanced on its own). A list of one
# gives exactly the folds of its vector.
# placement: NULL for the default order (computed from the groups
# themselves), "shuffle" for one sample.int() permutation of the groups, or a
# function(size) that takes each group's number of rows (by dense group id)
# and returns the group ids in the order of placement. refine: whether moves
# and swaps of groups improve the placement afterwards. size_tolerance: how
# far apart the default's fold sizes may lie (check_size_tolerance()).
group_folds <- function(strata, group, k, method, placement = NULL,
                        refine = TRUE, size_tolerance = 0.01,
                        call = sys.call(-1L)) {
  several <- is_variable_list(strata)
  variables <- if (several) strata else list(strata)
  # Labels that fill a range reach native code as they are, read from their
  # first id (no recoded copy).
  s <- lapply(variables, dense_ids, plain = FALSE)
  g <- dense_ids(group, plain = FALSE)
  n_strata <- vapply(s, function(x) length(x$labels), 1L)
  if (several) names(n_strata) <- variable_names(names(strata), length(strata), "strata")
  n_groups <- length(g$labels)
  n <- length(g$id)
  # Also with as many folds as groups: swapped arguments (an id as strata,
  # the outcome as group) end there, and deserve the warning most.
  warn_many_strata(n_strata, n, call)
  check_folds_fit_groups(k, n_groups, "k", call)
  check_bound_options()
  group_sizes <- function() tabulate(one_based_ids(g), n_groups)
  placement <- resolve_placement(placement, group_sizes, n_groups)
  ids <- if (length(s) == 1L) s[[1L]]$id else lapply(s, `[[`, "id")
  first <- c(first_id(g), vapply(s, first_id, 1L))
  with_cost_bounds(
    .Call(`_quorvel_engine_row_folds`, ids, g$id, unname(n_strata), n_groups, k,
          method, placement, refine, size_tolerance, if (any(first != 1L)) first),
    n, n_groups, n_strata, k, method, call)
}

# Several stratification variables come as a plain list or a data frame;
# other lists with a class (such as POSIXlt dates) are single values gone
# wrong, not variables.
is_variable_list <- function(strata) {
  is.list(strata) && (is.data.frame(strata) || !is.object(strata))
}

# Folds of groups given by their stratum counts (one row per group and
# stratum, any order; cells of one group and stratum are summed).
#   group, stratum: 1-based dense ids, as dense_ids() gives for the labels;
#     with several variables the stratum ids are global: variable 1's strata
#     are 1..n_strata[1], variable 2's follow, and so on;
#   count: positive whole numbers; every variable counts each group's
#     observations once;
#   n_strata: the number of strata of each variable.
# placement, refine and size_tolerance as in group_folds(), with the group
# sizes formed from the counts;
# returns one fold id (1..k) per group id.
count_folds <- function(group, stratum, count, n_groups, n_strata, k, method,
                        placement = NULL, refine = TRUE, size_tolerance = 0.01,
                        call = sys.call(-1L)) {
  count <- as.double(count)
  # Every variable counts the observations once: the first one gives the
  # group sizes.
  first <- if (length(n_strata) > 1L) stratum <= n_strata[[1L]]
  group_sizes <- function() {
    if (is.null(first)) return(as.vector(rowsum(count, group, reorder = TRUE)))
    as.vector(rowsum(count[first], group[first], reorder = TRUE))
  }
  check_folds_fit_groups(k, n_groups, "k", call)
  check_bound_options()
  placement <- resolve_placement(placement, group_sizes, n_groups)
  with_cost_bounds(
    .Call(`_quorvel_engine_count_folds`, as.integer(group), as.integer(stratum),
          count, n_groups, as.integer(n_strata), k, method, placement, refine,
          size_tolerance),
    if (is.null(first)) sum(count) else sum(count[first]), n_groups, n_strata,
    k, method, call)
}

# NULL (the default order, computed in native code) or the group ids in the
# order of placement.
resolve_placement <- function(placement, group_sizes, n_groups) {
  if (is.null(placement)) return(NULL)
  if (identical(placement, "shuffle")) return(sample.int(n_groups))
  check_placement(placement(group_sizes()), n_groups)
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
