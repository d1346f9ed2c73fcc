# Fixtures and checks shared by the tests of the resampling objects.

# pbcseq: 1945 visits of 312 patients; status 1 (transplant) is rare. The
# status is the patient's outcome, the same at every visit.
pbc_visits <- function() {
  visits <- survival::pbcseq[, c("id", "status", "trt", "bili", "albumin", "age")]
  visits$status <- factor(visits$status)
  visits
}

# Every group lies in one fold of the fold id vector.
expect_groups_whole <- function(folds, group) {
  folds_per_group <- tapply(folds, group, function(f) length(unique(f)))
  expect_true(all(folds_per_group == 1L))
}

# The error raised by a call, or NULL.
error_of <- function(expr) tryCatch({ expr; NULL }, error = identity)

# Fold id per row, rebuilt from held-out row sets.
folds_from_held_out <- function(held_out, n) {
  folds <- integer(n)
  for (f in seq_along(held_out)) folds[held_out[[f]]] <- f
  folds
}

# Adjusted Rand index of two partitions of the same items: 1 when they are
# the same, about 0 when they are no more alike than chance.
adjusted_rand <- function(a, b) {
  pairs <- function(x) sum(x * (x - 1) / 2)
  both <- pairs(table(a, b))
  row <- pairs(table(a))
  col <- pairs(table(b))
  expected <- row * col / pairs(length(a))
  (both - expected) / ((row + col) / 2 - expected)
}

# The standard output of a fresh Rscript running `code` with the library
# paths of this session (no callr: a plain child process).
rscript_output <- function(code) {
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                 stdout = TRUE, stderr = FALSE, env = paste0("R_LIBS=", shQuote(libs)))
  paste(out, collapse = "\n")
}
