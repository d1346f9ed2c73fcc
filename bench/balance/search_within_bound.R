# Where the default stays above refined greedy in the random settings
# (bench/balance/results/random_settings.csv), greedy's fold sizes lie further
# apart than the bound of scikit-learn's check. This searches for a placement
# within that bound that reaches greedy's criterion: simulated annealing
# (bench/balance/anneal_within_bound.py) from the default's folds and from
# the folds scikit-learn's rule gives. A search that finds none is evidence,
# not proof, that none exists. One command, from the project root after
# installing the package and running random_settings.R:
#   Rscript bench/balance/search_within_bound.R [STEPS] [SEEDS]
# Writes bench/balance/results/search_within_bound.md.
suppressPackageStartupMessages(library(quorvel))
source("bench/suite/sklearn_python.R")
source("bench/balance/sklearn_runs.R")
source("bench/balance/random_setting.R")

args <- commandArgs(trailingOnly = TRUE)
steps <- if (length(args) >= 1L) as.integer(args[1]) else 200000L
seeds <- if (length(args) >= 2L) as.integer(args[2]) else 2L
python <- required_sklearn_python()

results <- utils::read.csv("bench/balance/results/random_settings.csv")
behind <- which(results$default > results$greedy * (1 + 1e-12) + 1e-15)
settings <- lapply(1000L + behind, random_setting)
sklearn_folds <- sklearn_folds_of(settings, python)

anneal <- function(s, folds, bound) {
  rows <- tempfile(fileext = ".csv")
  on.exit(unlink(rows))
  utils::write.csv(data.frame(group = s$group, stratum = s$strata, fold = as.integer(folds)),
                   rows, row.names = FALSE)
  out <- system2(python, c("bench/balance/anneal_within_bound.py", rows, s$k, bound, steps, seeds),
                 stdout = TRUE)
  best <- as.numeric(sub(".* best ([^ ]+) .*", "\\1", out))
  min(best)
}
lines <- c("| data | k | bound | default | greedy (range) | annealed from the default | from scikit-learn's folds |",
           "|---|---|---|---|---|---|---|")
for (i in seq_along(settings)) {
  s <- settings[[i]]
  r <- results[behind[i], ]
  bound <- max(r$sklearn_range, 0.01 * length(s$group) / s$k)
  from_default <- anneal(s, stratified_group_folds(s$strata, s$group, s$k), bound)
  from_sklearn <- anneal(s, sklearn_folds[[i]], bound)
  lines <- c(lines, sprintf("| %s | %d | %g | %.8f | %.8f (%g) | %.8f | %.8f |", s$name, s$k,
                            bound, r$default, r$greedy, r$greedy_range, from_default, from_sklearn))
}
lines <- c("# A search within the size bound where the default is above greedy", "",
           sprintf("Command: `Rscript bench/balance/search_within_bound.R %d %d`: %d annealing steps, %d seeds from each start; the best criterion found within the bound.",
                   steps, seeds, steps, seeds), "", lines)
dir.create("bench/balance/results", showWarnings = FALSE, recursive = TRUE)
writeLines(lines, "bench/balance/results/search_within_bound.md")
writeLines(lines)
