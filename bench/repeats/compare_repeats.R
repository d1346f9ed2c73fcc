# Repeated cross-validation: how much balance do repeats cost? Compares, on
# the README's data sets, the balance criterion of fold_balance() (mean sd of
# stratum shares across folds) of
#   fixed:    the fixed default order (every repeat gives the same folds);
#   shuffle:  a random order of all groups (stratified_group_folds(shuffle = TRUE));
#   ties:     the fixed order with ties (same size and stratum counts) in random
#             order only;
#   jitter_x: ties in random order and each distinct group size nudged by a
#             log-normal factor of sd x, so that groups of similar size swap
#             places; jitter_0.1 is what repeated_group_folds() does.
# Each randomised scheme runs `repeats` times. Per data set: the mean
# criterion over repeats relative to the fixed order, and how much the repeats
# differ: the mean adjusted Rand index between the group partitions of two
# repeats (1 = the same folds, 0 = no more alike than chance).
#
# Run from the project root after tools/setup.R:
#   Rscript bench/repeats/compare_repeats.R             # summary, k = 3, 5, 10, both methods
#   Rscript bench/repeats/compare_repeats.R 5 balance   # every data set at one k and method
# With --no-refine (anywhere among the arguments) the folds are those of the
# placement alone, as with refine = FALSE.
library(quorvel)
source("bench/data_sets.R")
args <- commandArgs(trailingOnly = TRUE)
refine <- !("--no-refine" %in% args)
args <- setdiff(args, "--no-refine")
detail <- length(args) > 0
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

evaluate <- function(d, k, method) {
  s <- quorvel:::dense_ids(d$strata)$id
  g <- quorvel:::dense_ids(d$group)$id
  run <- function(placement) quorvel:::group_folds(s, g, k, method, placement, refine = refine)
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
results_for <- function(k, method) {
  lapply(data_sets, function(d) {
    if (!is.null(d$strata)) return(evaluate(d, k, method))
    runs <- lapply(d, evaluate, k = k, method = method)  # synthetic: mean over seeds
    list(fixed = mean(sapply(runs, `[[`, "fixed")),
         schemes = lapply(Reduce(function(a, b) Map(`+`, a, b),
                                 lapply(runs, `[[`, "schemes")),
                          function(x) x / length(runs)))
  })
}

cell <- function(relative, rand) sprintf("%.2f (%.2f)", relative, rand)

# Geometric mean over data sets of the relative criterion; plain mean of the
# adjusted Rand index.
summarise <- function(results) {
  schemes <- names(results[[1]]$schemes)
  relative <- t(sapply(results, function(r) sapply(r$schemes[schemes], `[[`, "relative")))
  rand <- t(sapply(results, function(r) sapply(r$schemes[schemes], `[[`, "rand")))
  list(relative = relative, rand = rand,
       geo = exp(colMeans(log(relative))), mean_rand = colMeans(rand))
}

print_row <- function(first, cells) cat("|", first, "|", paste(cells, collapse = " | "), "|\n")

if (detail) {
  k <- as.integer(args[1])
  method <- if (length(args) > 1) args[2] else "balance"
  results <- results_for(k, method)
  s <- summarise(results)
  cat(sprintf("\n### k = %d, method = \"%s\", %d repeats per scheme, refine = %s\n\n",
              k, method, repeats, refine))
  cat("Mean criterion of the repeats relative to the fixed order (the fixed",
      "order's criterion x 1000 in the second column); in brackets the mean",
      "adjusted Rand index between repeats:\n\n")
  print_row("data", c("fixed (x 1000)", colnames(s$relative)))
  print_row("---", rep("---", ncol(s$relative) + 1))
  for (i in seq_along(results)) {
    print_row(names(results)[i], c(sprintf("%.3f", 1000 * results[[i]]$fixed),
                                   cell(s$relative[i, ], s$rand[i, ])))
  }
  print_row("geometric mean", c("", cell(s$geo, s$mean_rand)))
} else {
  cat(sprintf("\n### Criterion of the repeats relative to the fixed order (geometric mean over data sets; %d repeats; refine = %s), in brackets the mean adjusted Rand index between repeats\n\n", repeats, refine))
  first <- TRUE
  for (method in c("balance", "greedy")) {
    for (k in c(3L, 5L, 10L)) {
      s <- summarise(results_for(k, method))
      if (first) {
        print_row("method, k", names(s$geo))
        print_row("---", rep("---", length(s$geo)))
        first <- FALSE
      }
      print_row(sprintf("%s, k = %d", method, k), cell(s$geo, s$mean_rand))
    }
  }
}
