# Argument checks of the exported functions. Each names the argument and the
# problem, and raises an error of class "quorvel_error" attributed to the
# exported function that was called.

abort_argument <- function(message, call) abort_quorvel(message, call)

# Every error of the package has class "quorvel_error", after the more
# specific `class` where given; `...` adds fields such as `parent`.
abort_quorvel <- function(message, call, class = NULL, ...) {
  stop(structure(class = c(class, "quorvel_error", "error", "condition"),
                 list(message = message, call = call, ...)))
}

# A warning of class "quorvel_warning".
quorvel_warning <- function(message, call) {
  structure(class = c("quorvel_warning", "warning", "condition"),
            list(message = message, call = call))
}

# A short description of what x is, for error messages.
describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.matrix(x)) return("a matrix")
  if (is.factor(x)) return("a factor")
  if (is.list(x)) return("a list")
  if (is.function(x)) return("a function")
  if (length(x) == 1L) return(paste0("`", deparse(x, nlines = 1L), "`"))
  type <- typeof(x)
  sprintf("%s %s vector of length %d",
          if (grepl("^[aeiou]", type)) "an" else "a", type, length(x))
}

# Labels (strata, groups): an atomic vector that sorts (not complex or raw) or
# a factor, without missing values.
check_labels <- function(x, arg, call) {
  if (!is.factor(x) && (!is.atomic(x) || is.null(x) || is.matrix(x) ||
                        is.array(x) && length(dim(x)) > 1L)) {
    abort_argument(sprintf("`%s` must be an atomic vector or a factor, not %s.",
                           arg, describe_value(x)), call)
  }
  if (is.complex(x) || is.raw(x)) {
    abort_argument(sprintf("`%s` must hold numbers, strings or logicals, or be a factor, not %s.",
                           arg, describe_value(x)), call)
  }
  # integer64 values live in the bits of doubles: is.na() would misread them.
  missing <- if (inherits(x, "integer64")) integer64_is_na(x) else if (anyNA(x)) is.na(x)
  if (any(missing)) {
    first <- which(missing)[1L]
    abort_argument(sprintf("`%s` must not contain missing values; element %d is missing.",
                           arg, first), call)
  }
  invisible(x)
}

# Strata and groups describe the same observations.
check_same_length <- function(strata, group, call) {
  if (length(strata) != length(group)) {
    abort_argument(sprintf("`strata` and `group` must have the same length, not %d and %d.",
                           length(strata), length(group)), call)
  }
  if (length(strata) == 0L) {
    abort_argument("`strata` and `group` must have at least one observation.", call)
  }
  # The native routines count observations in 32-bit integers.
  if (length(strata) > .Machine$integer.max) {
    abort_argument(sprintf("`strata` and `group` must have at most %d observations.",
                           .Machine$integer.max), call)
  }
  invisible(TRUE)
}

# The number of folds: a whole number of at least 2; returned as an integer.
check_fold_count <- function(k, call) check_whole_number(k, "k", 2L, call)

# Every fold must hold a group, or some folds would be empty: more folds
# than groups is an error in every entry, as in rsample and scikit-learn.
check_folds_fit_groups <- function(k, n_groups, arg, call) {
  if (k > n_groups) {
    abort_argument(sprintf("`%s` must be at most the number of groups (%d), not %s: every fold must hold a whole group.",
                           arg, n_groups, format(k, scientific = FALSE)), call)
  }
}

# A whole number of at least `minimum` (and, as an R integer, at most
# .Machine$integer.max); returned as an integer.
check_whole_number <- function(x, arg, minimum, call) {
  whole <- is.numeric(x) && !is.factor(x) && length(x) == 1L && !is.na(x) &&
    is.finite(x) && x == round(x)
  if (whole && x > .Machine$integer.max) {
    abort_argument(sprintf("`%s` must be a whole number of at most %d; %s is too large.",
                           arg, .Machine$integer.max,
                           format(x, scientific = FALSE)), call)
  }
  if (!whole || x < minimum) {
    abort_argument(sprintf("`%s` must be a whole number of at least %d, not %s.",
                           arg, minimum, describe_value(x)), call)
  }
  as.integer(x)
}

# The placement method: one of the engine's, the first when the argument
# is left at its default (the vector of all of them).
check_method <- function(method, call) {
  choices <- engine_limits()$methods
  if (identical(method, choices)) return(choices[[1L]])
  if (!is.character(method) || length(method) != 1L || is.na(method) ||
      !.Call(`_quorvel_option_valid`, "method", method)) {
    abort_argument(sprintf("`method` must be one of %s, not %s.",
                           paste0('"', choices, '"', collapse = " or "),
                           describe_value(method)), call)
  }
  method
}

# The bound on how far apart the fold sizes may lie, as a fraction of the
# mean fold size: a number from the engine's least (the refinement itself
# may move sizes that far apart) to Inf (no bound).
check_size_tolerance <- function(x, call) {
  if (!is.numeric(x) || is.object(x) || length(x) != 1L || is.na(x) ||
      !.Call(`_quorvel_option_valid`, "size_tolerance", as.double(x))) {
    abort_argument(sprintf("`size_tolerance` must be a number from %s to Inf, not %s.",
                           format(engine_limits()$min_size_tolerance),
                           describe_value(x)), call)
  }
  as.double(x)
}

check_flag <- function(x, arg, call) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    abort_argument(sprintf("`%s` must be TRUE or FALSE, not %s.", arg,
                           describe_value(x)), call)
  }
  x
}
