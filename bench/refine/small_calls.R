# The time of small calls as a user sees it: stratified_group_folds() on
# timing data (bench/data_sets.R: n/10 groups of 3 or 20 strata) of 10^4
# and 10^5 rows, k = 5, both methods, without and with refinement:
# milliseconds per call (median of 7 batches of 10 calls), with the
# criterion of the refined folds against the floor. Processor time (user +
# system) of the R process, so that other work on a shared machine does not
# count.
#
# Run from the project root after installing the package:
#   Rscript bench/refine/small_calls.R
# (R_LIBS picks the library of the build to measure.)
suppressPackageStartupMessages(library(quorvel))
source("bench/data_sets.R")

# Median over 7 batches of 10 calls, per call: finer than the clock's
# millisecond.
median_ms <- function(f, batches = 7, calls = 10) {
  f()
  cpu <- function() {
    t <- system.time(for (i in seq_len(calls)) f())
    (t[["user.self"]] + t[["sys.self"]]) / calls
  }
  1000 * median(vapply(seq_len(batches), function(i) cpu(), 0))
}

cat("| rows | groups | strata | method | plain ms | refined ms | floor x 1000 | refined criterion x 1000 |\n")
cat("|---|---|---|---|---|---|---|---|\n")
for (shape in list(c(1e4, 3), c(1e5, 3), c(1e4, 20))) {
  n <- shape[1]
  d <- timing_data(n, n / 10, shape[2])
  for (method in c("balance", "greedy")) {
    call <- function(refine) {
      stratified_group_folds(d$strata, d$group, 5, method, refine = refine)
    }
    plain <- median_ms(function() call(FALSE))
    refined <- median_ms(function() call(TRUE))
    b <- fold_balance(call(TRUE), d$strata)
    cat(sprintf("| %.0e | %.0e | %d | %s | %.2f | %.2f | %.4f | %.4f |\n", n, n / 10,
                shape[2], method, plain, refined, 1000 * b$floor, 1000 * b$criterion))
  }
}
