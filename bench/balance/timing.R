# Time of the default placement against one order() of the group ids and the
# plain rules, in one process: 10^6 rows in 10^5 groups (ids in random row
# order), 5 strata, k = 5; and the several-variables timing set (10^6 rows,
# 10 variables of 2 to 5 levels, 10^5 groups, k = 5). Best of 3 runs each.
# Run from the project root after installing the package:
#   Rscript bench/balance/timing.R
# Writes bench/balance/results/timing.md.
suppressPackageStartupMessages(library(quorvel))
source("bench/data_sets.R")
source("bench/strata_variables/data.R")

best_of <- function(expr, times = 3L) {
  expr <- substitute(expr)
  min(vapply(seq_len(times), function(i) system.time(eval(expr, parent.frame(3L)))[["elapsed"]], 1))
}

d <- timing_data(1e6, 1e5, 5)
set.seed(2)
rows <- sample.int(1e6)
d <- list(strata = d$strata[rows], group = d$group[rows])
v <- timing_variable_set()
one <- c(order = best_of(order(d$group)),
         default = best_of(stratified_group_folds(d$strata, d$group, 5)),
         balance_plain = best_of(stratified_group_folds(d$strata, d$group, 5, refine = FALSE)),
         greedy = best_of(stratified_group_folds(d$strata, d$group, 5, "greedy")))
several <- c(default = best_of(stratified_group_folds(v$variables, v$group, 5), 2L),
             balance_plain = best_of(stratified_group_folds(v$variables, v$group, 5, refine = FALSE), 2L),
             greedy = best_of(stratified_group_folds(v$variables, v$group, 5, "greedy"), 2L))
lines <- c(
  "# Time of the default placement", "",
  "Command: `Rscript bench/balance/timing.R`; seconds, best of 3 (several variables: of 2), one process.", "",
  "| setting | order() | default | balance, refine = FALSE | greedy (refined) | default / order() |",
  "|---|---|---|---|---|---|",
  sprintf("| 1e6 rows, 1e5 groups, 5 strata, k = 5 | %.3f | %.3f | %.3f | %.3f | %.1f |",
          one[["order"]], one[["default"]], one[["balance_plain"]], one[["greedy"]],
          one[["default"]] / one[["order"]]),
  sprintf("| 1e6 rows, 1e5 groups, 10 variables, k = 5 |  | %.3f | %.3f | %.3f |  |",
          several[["default"]], several[["balance_plain"]], several[["greedy"]]),
  "", sprintf("Load average at the end: %s (a shared machine).",
              paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
dir.create("bench/balance/results", showWarnings = FALSE, recursive = TRUE)
writeLines(lines, "bench/balance/results/timing.md")
writeLines(lines)
