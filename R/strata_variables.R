# Stratification variables. Every entry takes either one stratum per row (an
# atomic vector or a factor) or several stratification variables at once:
#   * a data frame, or a list of equal-length vectors: each column a variable;
#   * a logical (or 0/1) matrix: each column a label of a multi-label
#     outcome, whose TRUE and FALSE are its two strata.
# Each variable is balanced on its own: a row counts once in one stratum of
# each variable, never in a joint cell of their combinations.

# Returns a named list of label vectors, one per variable, each of length n.
# A single vector comes back as a list of one, binned only when it holds
# fractional numbers (bin_if_fractional()): whole numbers are class labels,
# however many. Numeric columns of a data frame or list with more than five
# distinct values are cut at their quantiles into `breaks` bins, with a
# message (quantile_bins.R).
strata_variables <- function(strata, breaks = 4L, arg = "strata", call) {
  if (is.matrix(strata)) return(label_matrix_variables(strata, arg, call))
  if (!is.list(strata) || is.factor(strata)) {
    check_labels(strata, arg, call)
    return(structure(list(bin_if_fractional(strata, arg, breaks)), names = arg))
  }
  if (length(strata) == 0L) {
    abort_argument(sprintf("`%s` must hold at least one stratification variable, not %s.",
                           arg, describe_value(strata)), call)
  }
  names <- variable_names(names(strata), length(strata), arg)
  n <- NULL
  variables <- vector("list", length(strata))
  for (j in seq_along(strata)) {
    x <- strata[[j]]
    check_variable(x, names[[j]], arg, call)
    if (is.null(n)) n <- length(x)
    if (length(x) != n) {
      abort_argument(sprintf("`%s` variables must have one length: `%s` has %d values, `%s` %d.",
                             arg, names[[1L]], n, names[[j]], length(x)), call)
    }
    variables[[j]] <- bin_if_continuous(x, names[[j]], breaks)
  }
  structure(variables, names = names)
}

# Column names where given, "strata1", "strata2", ... where not; duplicates
# made unique so that reports can name every variable.
variable_names <- function(names, n, prefix) {
  if (is.null(names)) names <- character(n)
  names[is.na(names) | !nzchar(names)] <- paste0(prefix, which(is.na(names) | !nzchar(names)))
  make.unique(names, sep = "_")
}

# One variable: an atomic vector or a factor, not a matrix, without missing
# values. The message names the argument and the variable.
check_variable <- function(x, name, arg, call) {
  if (!is.factor(x) && (!is.atomic(x) || is.null(x) || !is.null(dim(x)))) {
    abort_argument(sprintf("`%s` variable `%s` must be an atomic vector or a factor, not %s.",
                           arg, name, describe_value(x)), call)
  }
  if (is.complex(x) || is.raw(x)) {
    abort_argument(sprintf("`%s` variable `%s` must hold numbers, strings or logicals, or be a factor, not %s.",
                           arg, name, describe_value(x)), call)
  }
  missing <- if (inherits(x, "integer64")) integer64_is_na(x) else if (anyNA(x)) is.na(x)
  if (any(missing)) {
    abort_argument(sprintf("`%s` variable `%s` must not contain missing values; element %d is missing.",
                           arg, name, which(missing)[1L]), call)
  }
  invisible(x)
}

# A multi-label outcome: one logical column per label.
label_matrix_variables <- function(x, arg, call) {
  if (ncol(x) == 0L) {
    abort_argument(sprintf("`%s` must have at least one column of labels.", arg), call)
  }
  if (!is.logical(x) && !(is.numeric(x) && all(x %in% c(0, 1)))) {
    abort_argument(sprintf("`%s` as a matrix must hold labels: TRUE/FALSE or 0/1, not %s values.",
                           arg, if (is.numeric(x)) "other numeric" else typeof(x)), call)
  }
  if (anyNA(x)) {
    where <- which(is.na(x), arr.ind = TRUE)[1L, ]
    abort_argument(sprintf("`%s` must not contain missing values; row %d of column %d is missing.",
                           arg, where[[1L]], where[[2L]]), call)
  }
  names <- variable_names(colnames(x), ncol(x), "label")
  structure(lapply(seq_len(ncol(x)), function(j) as.logical(x[, j])), names = names)
}

# The strata of the entries that take one value per row
# (stratified_group_folds(), repeated_group_folds()), checked against `group`:
# a label vector (binned when it holds fractional numbers), or the named list
# of variables of a data frame, a list or a label matrix.
row_strata <- function(strata, group, breaks, call) {
  several <- is.matrix(strata) || is_variable_list(strata)
  if (!several) check_labels(strata, "strata", call)
  check_labels(group, "group", call)
  breaks <- check_breaks(breaks, length(group), call)
  if (!several) {
    check_same_length(strata, group, call)
    return(bin_if_fractional(strata, "strata", breaks))
  }
  variables <- strata_variables(strata, breaks, "strata", call)
  n <- length(variables[[1L]])
  if (n != length(group)) {
    abort_argument(sprintf("`strata` variables must have the length of `group` (%d), not %d.",
                           length(group), n), call)
  }
  check_same_length(variables[[1L]], group, call)
  variables
}

# The number of bins of a numeric variable: a whole number of at least 2 and
# at most the number of observations (or 4, the default, for fewer): more
# bins than observations can't be filled, and the quantiles of a huge number
# of bins would take long for nothing.
check_breaks <- function(breaks, n, call) {
  limit <- max(4, n)
  if (is.numeric(breaks) && !is.factor(breaks) && length(breaks) == 1L &&
      !is.na(breaks) && breaks > limit) {
    abort_argument(sprintf("`breaks` must be at most %s, not %s: there are %s observations, and more bins than observations can't be filled.",
                           format(limit, scientific = FALSE),
                           format(breaks, digits = 15L),
                           format(n, scientific = FALSE)), call)
  }
  check_whole_number(breaks, "breaks", 2L, call)
}
