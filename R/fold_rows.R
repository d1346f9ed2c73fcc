# Rows of each fold 1..n_folds, for fold_indices(): the rows held out, or the
# training rows (all the others). One split of the row numbers finds the rows
# of every fold, so the cost follows the observations and the folds that
# occur; the empty folds all train on one shared compact seq_len(n).
rows_per_fold <- function(code, n_folds, held_out) {
  n <- length(code)
  fold <- structure(code, levels = as.character(seq_len(n_folds)), class = "factor")
  held <- unname(split(seq_len(n), fold))
  if (held_out) return(held)
  all_rows <- seq_len(n)
  lapply(held, function(rows) if (length(rows) == 0L) all_rows else all_rows[-rows])
}
