# The group-level engine against the row-level routines on the same groups and
# the same placement order: one call of each, "balance" against the dense
# std-balance routine and "greedy" against the greedy routine (rows sorted by
# placement rank, as the reference path hands them over). The folds must be
# identical; the ratio is the engine's speed-up.
#
#   Rscript bench/engine/engine_vs_routines.R [rows] [groups] [strata] [k]
#   (defaults: 1e6 rows, 1e5 groups, 20 strata, k = 10)
suppressPackageStartupMessages(library(quorvel))
args <- as.numeric(commandArgs(TRUE))
defaults <- c(1e6, 1e5, 20, 10)
if (length(args) < 4) args <- c(args, defaults[(length(args) + 1):4])
n <- args[1]; n_groups <- args[2]; n_strata <- as.integer(args[3]); k <- as.integer(args[4])

# Skewed group sizes; strata varying within groups with skewed shares.
set.seed(1)
size <- ceiling(runif(n_groups)^-1.2)
size <- pmax(1, round(size / sum(size) * n))
g <- sample(rep.int(seq_len(n_groups), size))
s <- sample.int(n_strata, length(g), replace = TRUE, prob = seq_len(n_strata)^-1)
n_groups <- as.integer(n_groups)

placement <- sample.int(n_groups)
rank <- integer(n_groups)
rank[placement] <- seq_len(n_groups) - 1L

# The fastest of a few calls of f: the machine is shared.
timed <- function(f, times = 3) {
  min(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]],
             numeric(1)))
}

engine <- function(method) {
  .Call(quorvel:::`_quorvel_engine_row_folds`, s, g, n_strata, n_groups, k,
        method, placement, FALSE, 0.01, NULL)
}
dense_routine <- function() {
  .Call(quorvel:::`_quorvel_stratified_group_cv_Velkora_interface`,
        s - 1L, rank[g], k) + 1L
}
rows <- order(rank[g])
sorted_s <- s[rows] - 1L
sorted_rank <- rank[g[rows]]
greedy_routine <- function() {
  folds <- integer(length(rows))
  folds[rows] <- .Call(quorvel:::`_quorvel_stratified_group_cv_RSS_interface`,
                       sorted_s, sorted_rank, k) + 1L
  folds
}

stopifnot(identical(engine("balance"), dense_routine()),
          identical(engine("greedy"), greedy_routine()))
t_engine_balance <- timed(function() engine("balance"))
t_dense <- timed(dense_routine)
t_engine_greedy <- timed(function() engine("greedy"))
t_greedy <- timed(greedy_routine)

cat(sprintf("%d rows, %d groups, %d strata, k = %d (identical folds)\n",
            length(g), n_groups, n_strata, k))
cat(sprintf("balance: engine %.3f s, dense routine %.3f s: %.1fx faster\n",
            t_engine_balance, t_dense, t_dense / t_engine_balance))
cat(sprintf("greedy:  engine %.3f s, greedy routine %.3f s: %.1fx faster\n",
            t_engine_greedy, t_greedy, t_greedy / t_engine_greedy))
