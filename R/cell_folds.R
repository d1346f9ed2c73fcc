# The part shared by the entries that start from counts rather than rows:
# cells (group label, stratum label, number of observations) become one fold
# per group, placed exactly as stratified_group_folds() places the groups of
# the same rows.

# The placement options that the entries pass on through `...`, checked as
# stratified_group_folds() checks them.
placement_options <- function(dots, call) {
  allowed <- c("method", "shuffle", "refine", "size_tolerance")
  described <- paste0(paste0("`", allowed[-length(allowed)], "`", collapse = ", "),
                      " and `", allowed[length(allowed)], "`")
  if (length(dots) > 0L) {
    names <- names(dots)
    if (is.null(names) || !all(nzchar(names))) {
      abort_argument(sprintf("Arguments in `...` must be named; they pass %s on.",
                             described), call)
    }
    unknown <- setdiff(names, allowed)
    if (length(unknown) > 0L) {
      abort_argument(sprintf("`...` passes only %s on, not `%s`.", described,
                             unknown[[1L]]), call)
    }
    if (anyDuplicated(names)) {
      abort_argument(sprintf("`%s` is given twice in `...`.",
                             names[anyDuplicated(names)]), call)
    }
  }
  method <- if (is.null(dots$method)) engine_limits()$methods else dots$method
  shuffle <- if (is.null(dots$shuffle)) FALSE else dots$shuffle
  refine <- if (is.null(dots$refine)) TRUE else dots$refine
  size_tolerance <- if (is.null(dots$size_tolerance)) 0.01 else dots$size_tolerance
  list(method = check_method(method, call),
       shuffle = check_flag(shuffle, "shuffle", call),
       refine = check_flag(refine, "refine", call),
       size_tolerance = check_size_tolerance(size_tolerance, call))
}

# Several stratification variables, each given by its own cells:
# variables is a named list with one element per variable,
# list(group = labels, stratum = labels, n = counts as doubles), the cells of
# group x that variable's stratum (as a GROUP BY per variable gives them).
# Labels are free of missing values; counts are positive. Every variable must
# count the same number of observations in each group. Returns list(group =
# the label of each group, as given and in the order of the dense ids, fold).
folds_of_variable_cells <- function(variables, k, options, call) {
  names <- variable_names(names(variables), length(variables), "strata")
  groups <- lapply(variables, `[[`, "group")
  labels <- if (length(groups) == 1L) groups[[1L]] else do.call(c, unname(groups))
  g <- dense_ids(labels)
  n_groups <- length(g$labels)
  cells <- vapply(groups, length, 1)
  variable <- rep.int(seq_along(variables), cells)
  s <- lapply(variables, function(v) dense_ids(v$stratum))
  n_strata <- vapply(s, function(x) length(x$labels), 1L)
  offset <- c(0L, cumsum(n_strata)[-length(n_strata)])
  stratum <- if (length(s) == 1L) s[[1L]]$id else
    unlist(lapply(seq_along(s), function(j) s[[j]]$id + offset[[j]]),
           use.names = FALSE)
  count <- if (length(variables) == 1L) variables[[1L]]$n else
    unlist(lapply(variables, function(v) as.double(v$n)), use.names = FALSE)
  if (length(variables) > 1L) {
    check_variable_group_sizes(g, count, variable, names, call)
  }
  fold <- count_folds(g$id, stratum, count, n_groups, n_strata, k,
                      options$method,
                      placement = if (options$shuffle) "shuffle" else NULL,
                      refine = options$refine,
                      size_tolerance = options$size_tolerance, call = call)
  list(group = labels[match(seq_len(n_groups), g$id)], fold = fold)
}

# Each variable must count every group's observations once: the same total
# per group in every variable, or the variables describe different rows.
check_variable_group_sizes <- function(g, count, variable, names, call) {
  n_groups <- length(g$labels)
  size <- function(j) {
    mine <- variable == j
    total <- numeric(n_groups)
    sums <- rowsum(count[mine], g$id[mine], reorder = TRUE)
    total[as.integer(rownames(sums))] <- sums[, 1L]
    total
  }
  reference <- size(1L)
  for (j in seq_along(names)[-1L]) {
    other <- size(j)
    differ <- which(other != reference)
    if (length(differ) > 0L) {
      first <- differ[[1L]]
      abort_argument(sprintf(
        "Variable `%s` counts %s observations in group %s, variable `%s` %s: every stratification variable must count each group's observations once.",
        names[[j]], format_count(other[[first]]), short_label(g$labels[first]),
        names[[1L]], format_count(reference[[first]])), call)
    }
  }
  invisible()
}

# A label for a message, cut short when long.
short_label <- function(x) {
  text <- as.character(x)
  if (nchar(text, type = "bytes") > 40L) text <- paste0(substr(text, 1L, 37L), "...")
  sprintf("`%s`", text)
}

# The group -> fold table: the group column under its own name, then `fold`.
fold_table <- function(folds, group_name) {
  structure(list(folds$group, folds$fold), names = c(group_name, "fold"),
            class = "data.frame", row.names = .set_row_names(length(folds$fold)))
}

# The result holds the group column beside `fold`, so the group column can't
# be called `fold` itself.
check_group_not_fold <- function(name, data_arg, call) {
  if (identical(name, "fold")) {
    abort_argument(sprintf("The group column of `%s` can't be called `fold`: the result has a column `fold` beside it; rename the column first.",
                           data_arg), call)
  }
}

# labels: list(group = , strata = ) of the cells' labels; columns: their
# column names, named alike; rows: the number of rows of `data_arg` that each
# cell stands for, to say how many rows lack a label.
check_cell_labels <- function(labels, columns, rows, data_arg, call) {
  for (arg in names(labels)) {
    check_label_column(labels[[arg]], columns[[arg]], arg, data_arg, call)
    missing <- is.na(labels[[arg]])
    if (any(missing)) {
      count <- sum(rows[missing])
      abort_argument(sprintf("Column `%s` (`%s`) is missing in %s %s of `%s`.",
                             columns[[arg]], arg, format(count, scientific = FALSE),
                             if (count == 1) "row" else "rows", data_arg), call)
    }
  }
}

# Counts as doubles, exact up to 2^53. 64-bit counts (bit64's integer64, as
# count(*) arrives through RPostgres) are converted by value, not by their
# bit pattern; other values are left for the caller to check.
counts_as_double <- function(x) {
  if (inherits(x, "integer64")) return(bit64::as.double.integer64(x))
  if (is.numeric(x) && !is.factor(x)) return(as.double(x))
  x
}
