# Time of one call of each routine on synthetic data sorted by group:
# n observations, G groups of random sizes, S strata, K folds.
# Usage: Rscript bench/routine_timing.R [n] [G] [S] [K]   (after tools/setup.R,
# from the project root)
library(quorvel)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1) args[1] else 1e6
n_groups <- if (length(args) >= 2) args[2] else 1e5
n_strata <- if (length(args) >= 3) args[3] else 3
k <- if (length(args) >= 4) args[4] else 5

source("bench/data_sets.R")
data <- timing_data(n, n_groups, n_strata)
strata <- data$strata
group <- data$group
out <- lapply(1:4, function(i) numeric(n))

routine <- function(name, ...) .Call(name, ..., PACKAGE = "quorvel")
timings <- c(
  greedy = system.time(routine("_quorvel_stratified_group_cv_RSS_interface",
                               strata, group, k))[["elapsed"]],
  stats = system.time(routine("_quorvel_set_RSS_stats_interface", strata, group,
                              seq_len(n), k, out[[1]], out[[2]], out[[3]],
                              out[[4]]))[["elapsed"]],
  balance_dense = system.time(routine("_quorvel_stratified_group_cv_Velkora_interface",
                                      strata, group, k))[["elapsed"]],
  balance_limited = system.time(
    routine("_quorvel_stratified_group_cv_VelkoraLimitedMemory_interface",
            strata, group, k))[["elapsed"]]
)
cat(sprintf("n = %g, groups = %g, strata = %g, folds = %g\n", n, n_groups, n_strata, k))
print(round(timings, 3))
