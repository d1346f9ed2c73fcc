# Fold ids as given by the user: positive whole numbers (folds 1..max, so an
# empty fold in between still counts) or a factor (its levels are the folds).
# Returns list(code = integer fold index per observation, labels).
#
# Every fold costs a row of fold_balance() and an element of fold_indices(),
# so an id far beyond the data (a typo, a row or group id passed by mistake)
# would make them slow or exhaust memory. At most as many folds may be empty
# as there are observations: the empty folds then never cost more than the
# observations themselves.
fold_codes <- function(folds, call) {
  if (is.factor(folds)) {
    check_labels(folds, "folds", call)
    return(list(code = as.integer(folds), labels = levels(folds)))
  }
  if (!is.numeric(folds) || is.matrix(folds) || length(folds) == 0L) {
    abort_argument(sprintf("`folds` must be a vector of fold ids (whole numbers from 1) or a factor, not %s.",
                           describe_value(folds)), call)
  }
  check_labels(folds, "folds", call)
  if (inherits(folds, "integer64")) folds <- integer64_as_double(folds)
  bad <- which(!is.finite(folds) | folds < 1 | folds != round(folds))
  if (length(bad) > 0L) {
    abort_argument(sprintf("`folds` must hold whole numbers from 1; element %d is %s.",
                           bad[1L], format(folds[bad[1L]])), call)
  }
  check_empty_folds(folds, call)
  code <- as.integer(folds)
  list(code = code, labels = as.character(seq_len(max(code))))
}

# The largest id may exceed the number of folds that occur by at most the
# number of observations.
check_empty_folds <- function(folds, call) {
  n <- length(folds)
  largest <- max(folds)
  if (largest <= n) return(invisible())
  limit <- n + length(unique(folds))
  if (largest > limit) {
    first <- which(folds > limit)[1L]
    abort_argument(sprintf("`folds` may leave at most as many folds empty as there are observations (%s), so fold ids can be at most %s; element %d is %s.",
                           format(n, scientific = FALSE),
                           format(limit, scientific = FALSE), first,
                           format(folds[first], scientific = 12L)), call)
  }
  invisible()
}
