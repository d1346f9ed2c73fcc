# Argument checks shared by the resampling objects for rsample, mlr3 and
# caret. Like those of R/check_arguments.R, each names the argument and the
# problem and raises an error of class "quorvel_error".

# A package from Suggests that the called function needs.
require_package <- function(package, call) {
  if (!requireNamespace(package, quietly = TRUE)) {
    abort_argument(sprintf("Package %s is needed here; install it with install.packages(\"%s\").",
                           package, package), call)
  }
}

# A whole number of at least `minimum`; returned as an integer.
check_whole_number <- function(x, arg, minimum, call) {
  ok <- is.numeric(x) && !is.factor(x) && length(x) == 1L && !is.na(x) &&
    is.finite(x) && x == round(x) && x >= minimum && x <= .Machine$integer.max
  if (!ok) {
    abort_argument(sprintf("`%s` must be a whole number of at least %d, not %s.",
                           arg, minimum, describe_value(x)), call)
  }
  as.integer(x)
}

# Every fold must hold a group, or some held-out sets would be empty.
check_folds_fit_groups <- function(k, n_groups, arg, call) {
  if (k > n_groups) {
    abort_argument(sprintf("`%s` must be at most the number of groups (%d), not %d.",
                           arg, n_groups, k), call)
  }
}

# Repeats of folds that hold one group each would all be the same.
check_repeats_can_differ <- function(k, n_groups, repeats, arg, call) {
  if (repeats > 1L && k == n_groups) {
    abort_argument(sprintf("`repeats` must be 1 when `%s` equals the number of groups (%d): every repeat would give the same folds.",
                           arg, n_groups), call)
  }
}

check_data_frame <- function(data, call) {
  if (!is.data.frame(data)) {
    abort_argument(sprintf("`data` must be a data frame, not %s.",
                           describe_value(data)), call)
  }
  if (nrow(data) == 0L) {
    abort_argument("`data` must have at least one row.", call)
  }
}
