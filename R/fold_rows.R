# Rows of each fold, for fold_indices(), from fold_codes()'s codes: the rows
# held out, or the training rows (all the others). One split of the row
# numbers finds the rows of every fold, so the cost follows the observations
# and the folds that occur; the empty folds all train on one shared compact
# seq_len(n).
rows_per_fold <- function(codes, held_out) {
  n <- length(codes$code)
  fold <- structure(codes$code, levels = as.character(seq_along(codes$labels)),
                    class = "factor")
  held <- unname(split(seq_len(n), fold))
  if (held_out) return(held)
  all_rows <- seq_len(n)
  lapply(held, function(rows) if (length(rows) == 0L) all_rows else all_rows[-rows])
}
