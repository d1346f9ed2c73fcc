# Seconds and result of the holdout's fold subset (the engine's
# closest_fold_subset(), as stratified_group_initial_split() calls it) on
# fold sizes like those of a balanced placement: k folds of about n / k rows
# each (a few rows apart), the target (1 - prop) * n rows. Each call runs
# once in this process; the peak memory of the process is printed at the
# end (VmHWM), as the table grows with the rows it tracks.
#
# Run from the project root against an installed build, e.g.
#   R_LIBS=.rlib Rscript bench/holdout/subset_sum.R 1e7 1e8 1e9
#   R_LIBS=.rlib Rscript bench/holdout/subset_sum.R 1e7 --whole
# --whole also times stratified_group_initial_split() on n rows in groups
# of 10 with 5 strata at prop = 0.5 and 0.505 (k = 2 and 51).
args <- commandArgs(trailingOnly = TRUE)
invisible(loadNamespace("quorvel"))  # loaded ahead of the first timed call
whole <- "--whole" %in% args
rows <- as.numeric(args[args != "--whole"])
if (length(rows) == 0L) rows <- c(1e7, 1e8)

settings <- data.frame(prop = c(0.5, 0.505, 0.99, 0.7, 0.5),
                       k = c(2L, 51L, 100L, 10L, 100L))

cat("| rows | prop | k | seconds | folds held out | total held out | off target (rows) |\n")
cat("| --- | --- | --- | --- | --- | --- | --- |\n")
for (n in rows) {
  for (i in seq_len(nrow(settings))) {
    k <- settings$k[i]
    sizes <- floor(n / k) + (seq_len(k) %% 7)
    target <- (1 - settings$prop[i]) * sum(sizes)
    seconds <- system.time(chosen <- quorvel:::closest_fold_subset(sizes, target))[["elapsed"]]
    cat(sprintf("| %g | %g | %d | %.3f | %d | %.0f | %.1f |\n", n, settings$prop[i], k,
                seconds, length(chosen), sum(sizes[chosen]), sum(sizes[chosen]) - target))
  }
}

if (whole) {
  cat("\n| rows | prop | seconds | test share |\n| --- | --- | --- | --- |\n")
  for (n in rows) {
    set.seed(1)
    data <- data.frame(id = rep(seq_len(n / 10), each = 10),
                       y = sample.int(5L, n, replace = TRUE))
    for (prop in c(0.5, 0.505)) {
      seconds <- system.time(
        split <- quorvel::stratified_group_initial_split(data, id, prop = prop, strata = y)
      )[["elapsed"]]
      cat(sprintf("| %g | %g | %.2f | %.4f |\n", n, prop, seconds,
                  length(split$out_id) / n))
    }
  }
}

peak <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
cat("\nProcess peak memory:", sub("^VmHWM:\\s*", "", peak), "\n")
