# Repeated cross-validation: how much balance do repeats cost? Compares, on
# the README's data sets, the balance criterion of fold_balance() (mean sd of
# stratum shares across folds) of
#   fixed:   the fixed default order (every repeat the same folds);
#   shuffle: a random order of all groups (stratified_group_folds(shuffle = TRUE));
#   ties:    the fixed order with ties (same size and stratum counts) in random
#            order only;
#   jitter_x: what repeated_group_folds() does, ties in random order and each
#            group size nudged by a log-normal factor of sd x, so that groups
#            of similar size swap places (x = 0.1 is the package's choice).
# Each randomised scheme runs `repeats` times. Printed per data set: the mean
# criterion over repeats relative to the fixed order, and how much the repeats
# differ: the mean adjusted Rand index between the group partitions of two
# repeats (1 = the same folds, 0 = no more alike than chance).
#
# Run from the project root after tools/setup.R (takes a few minutes):
#   Rscript bench/repeats/compare_repeats.R          # k = 5
#   Rscript bench/repeats/compare_repeats.R 10       # another k
#   Rscript bench/repeats/compare_repeats.R 5 greedy # the other method
library(quorvel)
source("bench/repeats/data_sets.R")
args <- commandArgs(trailingOnly = TRUE)
k <- if (length(args) > 0) as.integer(args[1]) else 5L
method <- if (length(args) > 1) args[2] else "balance"
repeats <- 5L
jitters <- c(0.1, 0.25, 0.5, 1)

criterion <- function(folds, strata) fold_balance(folds, strata)$criterion

# Adjusted Rand index of two partitions (integer labels of the same items).
adjusted_rand <- function(a, b) {
  pairs <- function(x) sum(x * (x - 1) / 2)
  both <- pairs(table(a, b))
  row <- pairs(table(a))
  col <- pairs(table(b))
  expected <- row * col / pairs(length(a))
  (both - expected) / ((row + col) / 2 - expected)
}

mean_pairwise_rand <- function(runs, g) {
  first <- match(seq_len(max(g)), g)  # one row per group
  pairs <- utils::combn(length(runs), 2)
  mean(apply(pairs, 2, function(p)
    adjusted_rand(runs[[p[1]]][first], runs[[p[2]]][first])))
}

evaluate <- function(d) {
  s <- quorvel:::dense_ids(d$strata)$id
  g <- quorvel:::dense_ids(d$group)$id
  run <- function(placement) quorvel:::group_folds(s, g, k, method, placement)
  fixed <- criterion(run(NULL), s)
  schemes <- c(list(shuffle = function() run("shuffle"),
                    ties = local({
                      p <- quorvel:::repeat_placement(s, g, k, size_jitter = 0)
                      function() run(p)
                    })),
               stats::setNames(lapply(jitters, function(j) {
                 p <- quorvel:::repeat_placement(s, g, k, size_jitter = j)
                 function() run(p)
               }), paste0("jitter_", jitters)))
  set.seed(1)
  out <- lapply(schemes, function(draw) {
    runs <- replicate(repeats, draw(), simplify = FALSE)
    c(relative = mean(vapply(runs, criterion, 0, strata = s)) / fixed,
      rand = mean_pairwise_rand(runs, g))
  })
  list(fixed = fixed, schemes = out)
}

data_sets <- bench_data_sets()
results <- lapply(data_sets, function(d) {
  if (!is.null(d$strata)) return(evaluate(d))
  runs <- lapply(d, evaluate)  # synthetic: mean over the seeds
  list(fixed = mean(sapply(runs, `[[`, "fixed")),
       schemes = lapply(Reduce(function(a, b) Map(`+`, a, b),
                               lapply(runs, `[[`, "schemes")),
                        function(x) x / length(runs)))
})

scheme_names <- names(results[[1]]$schemes)
table_of <- function(what) {
  t(sapply(results, function(r) sapply(r$schemes[scheme_names], `[[`, what)))
}
relative <- table_of("relative")
rand <- table_of("rand")
fixed <- sapply(results, `[[`, "fixed")

cat(sprintf("\n### k = %d, method = \"%s\", %d repeats per scheme\n\n", k, method, repeats))
cat("Mean criterion of the repeats relative to the fixed order",
    "(fixed order's criterion x 1000 in the first column);",
    "in brackets the mean adjusted Rand index between repeats:\n\n")
cat("| data | fixed (x 1000) |", paste(scheme_names, collapse = " | "), "|\n")
cat("|", paste(rep("---", length(scheme_names) + 2), collapse = " | "), "|\n")
for (i in seq_along(results)) {
  cells <- sprintf("%.2f (%.2f)", relative[i, ], rand[i, ])
  cat("|", names(results)[i], "|", sprintf("%.3f", 1000 * fixed[i]), "|",
      paste(cells, collapse = " | "), "|\n")
}
geo <- exp(colMeans(log(relative)))
cat("| geometric mean | |", paste(sprintf("%.2f (%.2f)", geo, colMeans(rand)),
                                   collapse = " | "), "|\n")
