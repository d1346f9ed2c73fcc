# The tables of fold_balance(): per stratification variable the counts and
# shares of its strata in each fold, its criterion and its floor.

# The stratification variables of `strata` (see strata_variables()), n
# values each; `what` names what n counts, for messages. A single vector is
# named `label`. With quiet = TRUE, numeric columns are binned without the
# message: the entry that made the folds from the same columns gave it.
fold_strata <- function(strata, n, what, breaks, call, label = "strata",
                        quiet = FALSE) {
  if (is.null(strata)) abort_no_strata(call)
  breaks <- if (is.null(breaks)) 4L else check_whole_number(breaks, "breaks", 2L, call)
  variables <- if (quiet) {
    withCallingHandlers(strata_variables(strata, breaks, "strata", call),
                        quorvel_binning = function(m) invokeRestart("muffleMessage"))
  } else {
    strata_variables(strata, breaks, "strata", call)
  }
  if (!is.matrix(strata) && (!is.list(strata) || is.factor(strata))) {
    names(variables) <- label
  }
  rows <- length(variables[[1L]])
  if (rows == n) return(variables)
  if (is.list(strata) || is.matrix(strata)) {
    abort_argument(sprintf("`strata` must be an atomic vector or a factor, or a data frame, list or label matrix of variables with as many rows as %s (%d), not %d.",
                           what, n, rows), call)
  }
  abort_argument(sprintf("`strata` must have the same length as %s (%d), not %d.",
                         what, n, rows), call)
}

abort_no_strata <- function(call) {
  abort_argument("`strata` must give the stratum of each observation (a vector, or a data frame, list or label matrix of several variables), not NULL.",
                 call)
}

# One variable's counts and shares; stratum: dense_ids() of its labels.
variable_counts <- function(stratum, fold) {
  n_folds <- length(fold$labels)
  n_strata <- length(stratum$labels)
  cell <- fold$code + n_folds * (stratum$id - 1L)
  counts <- matrix(tabulate(cell, n_folds * n_strata), n_folds, n_strata,
                   dimnames = list(fold = fold$labels,
                                   stratum = as.character(stratum$labels)))
  list(counts = counts, shares = counts / rep(colSums(counts), each = n_folds))
}

# The variables' tables (from variable_counts()) with their figures, which
# the engine computes from all counts at once: each stratum's sd, each
# variable's criterion and floor, and the criterion and floor over all
# variables. With `sizes` (the folds' observations) the folds are the
# unequal sides of a split, and each share is measured against the fold's
# share of all observations rather than against 1 / k.
balance_figures <- function(tables, sizes = NULL) {
  counts <- lapply(tables, `[[`, "counts")
  first <- c(0, cumsum(vapply(counts, ncol, integer(1))))
  all_counts <- if (length(counts) == 1L) counts[[1L]] else do.call(cbind, counts)
  figures <- .Call(`_quorvel_fold_balance_figures`, all_counts, first, sizes)
  for (v in seq_along(tables)) {
    strata <- seq.int(first[[v]] + 1, length.out = ncol(counts[[v]]))
    tables[[v]]$stratum_sd <- stats::setNames(figures$stratum_sd[strata],
                                              colnames(counts[[v]]))
    tables[[v]]$criterion <- figures$variable_criterion[[v]]
    tables[[v]]$floor <- figures$variable_floor[[v]]
  }
  list(tables = tables, criterion = figures$criterion, floor = figures$floor)
}

# The folds x strata tables (counts, shares) must fit an integer index and
# the package's bound on tables; checked before they are made.
check_balance_table <- function(n_folds, n_strata, call) {
  cells <- as.double(n_folds) * n_strata
  bytes <- 16 * cells
  max_bytes <- bound_option("quorvel.max_table_bytes")
  if (cells <= .Machine$integer.max && bytes <= max_bytes) return(invisible(TRUE))
  limit <- if (cells > .Machine$integer.max) {
    "more cells than an R vector of counts can index"
  } else {
    sprintf("%s bytes (limit %s, option `quorvel.max_table_bytes`; Inf goes ahead)",
            format_count(bytes), format_count(max_bytes))
  }
  abort_too_costly(sprintf(
    "The table of %s folds by %s strata would need %s. Use fewer folds, or bin the strata (e.g. with cut()).",
    format_count(n_folds), format_count(n_strata), limit), call)
}

check_fold_lengths <- function(code, x, arg, call) {
  if (length(x) != length(code)) {
    abort_argument(sprintf("`%s` must have the same length as `folds` (%d), not %d.",
                           arg, length(code), length(x)), call)
  }
}

# Number of groups in each fold; an error names the groups split across folds.
groups_per_fold <- function(fold, group, call) {
  fold_of_group <- integer(length(group$labels))
  fold_of_group[group$id] <- fold$code
  split <- unique(group$id[fold_of_group[group$id] != fold$code])
  if (length(split) > 0L) {
    shown <- utils::head(group$labels[sort(split)], 5L)
    abort_argument(sprintf("%d %s split across folds (every group must stay in one fold): %s%s.",
                           length(split),
                           if (length(split) == 1L) "group is" else "groups are",
                           paste(format(shown), collapse = ", "),
                           if (length(split) > 5L) ", ..." else ""), call)
  }
  tabulate(fold_of_group, length(fold$labels))
}
