# Fold ids as given by the user: positive whole numbers (folds 1..max, so an
# empty fold in between still counts) or a factor (its levels are the folds).
# Returns list(code = integer fold index per observation, labels).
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
  bad <- which(!is.finite(folds) | folds < 1 | folds != round(folds) |
               folds > .Machine$integer.max)
  if (length(bad) > 0L) {
    abort_argument(sprintf("`folds` must hold whole numbers from 1; element %d is %s.",
                           bad[1L], format(folds[bad[1L]])), call)
  }
  code <- as.integer(folds)
  list(code = code, labels = as.character(seq_len(max(code))))
}
