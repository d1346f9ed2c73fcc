# Several stratification variables: how evenly is each variable spread over
# the folds? On survival's pbcseq, colon and cgd (several variables each) and
# on a synthetic multi-label set (40 labels of power-law frequency, grouped),
# at k = 5 and 10, for
#   several:   stratified_group_folds() with the variables as a data frame
#              (each variable balanced on its own);
#   joint:     stratified_group_folds() with one joint stratum, every
#              combination of the variables' values (as interaction() makes);
#   iterative: group-level iterative stratification (Sechidis, Tsoumakas and
#              Vlahavas 2011), bench/strata_variables/iterative_stratification.R,
#              the mean over 5 seeds.
# Per setting: the mean over the variables of each variable's criterion (that
# of fold_balance() for the variable alone), the mean of their floors, and the
# range of fold sizes (rows).
#
# Run from the project root after installing the package:
#   Rscript bench/strata_variables/compare_balance.R
# Writes bench/strata_variables/results/balance.csv and balance.md.
library(quorvel)
source("bench/strata_variables/data.R")
source("bench/strata_variables/iterative_stratification.R")

out_dir <- "bench/strata_variables/results"
seeds <- 1:5

variable_list <- function(variables) {
  if (is.matrix(variables)) {
    return(structure(lapply(seq_len(ncol(variables)), function(j) variables[, j]),
                     names = colnames(variables)))
  }
  as.list(variables)
}

summarise <- function(folds, variables) {
  per_variable <- lapply(variables, function(v) fold_balance(folds, v))
  sizes <- tabulate(folds)
  c(criterion = mean(vapply(per_variable, `[[`, 1, "criterion")),
    floor = mean(vapply(per_variable, `[[`, 1, "floor")),
    size_min = min(sizes), size_max = max(sizes))
}

timed <- function(expr) {
  started <- Sys.time()
  value <- force(expr)
  list(value = value, seconds = as.numeric(Sys.time() - started, units = "secs"))
}

data_sets <- c(real_variable_sets(), list(multilabel40 = multi_label_set()))
rows <- list()
for (name in names(data_sets)) {
  d <- data_sets[[name]]
  variables <- variable_list(d$variables)
  joint <- do.call(paste, c(unname(variables), sep = "\r"))
  n_strata <- sum(vapply(variables, function(v) length(unique(v)), 1))
  info <- data.frame(data = name, rows = length(d$group),
                     groups = length(unique(d$group)),
                     variables = length(variables), strata = n_strata,
                     joint_strata = length(unique(joint)))
  for (k in c(5L, 10L)) {
    several <- timed(stratified_group_folds(d$variables, d$group, k))
    # The joint cells of many labels look like an id: the warning says so.
    joint_run <- timed(suppressWarnings(stratified_group_folds(joint, d$group, k)))
    iterative_runs <- lapply(seeds, function(seed)
      timed(iterative_group_folds(variables, d$group, k, seed)))
    iterative <- rowMeans(sapply(iterative_runs, function(r) summarise(r$value, variables)))
    results <- rbind(
      several = c(summarise(several$value, variables), seconds = several$seconds),
      joint = c(summarise(joint_run$value, variables), seconds = joint_run$seconds),
      iterative = c(iterative, seconds = mean(vapply(iterative_runs, `[[`, 1, "seconds"))))
    rows[[length(rows) + 1L]] <- cbind(info, k = k, method = rownames(results),
                                       as.data.frame(results), row.names = NULL)
    cat(sprintf("%-13s k = %2d: several %.5f, joint %.5f, iterative %.5f (floor %.5f)\n",
                name, k, results["several", "criterion"], results["joint", "criterion"],
                results["iterative", "criterion"], results["several", "floor"]))
  }
}
table <- do.call(rbind, rows)
table$ratio_to_floor <- table$criterion / table$floor
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
utils::write.csv(table, file.path(out_dir, "balance.csv"), row.names = FALSE)

# The markdown table: one line per data set and k.
wide <- reshape(table[c("data", "rows", "groups", "variables", "strata", "joint_strata",
                        "k", "method", "criterion", "floor", "size_min", "size_max")],
                idvar = c("data", "rows", "groups", "variables", "strata",
                          "joint_strata", "k", "floor"),
                timevar = "method", direction = "wide")
fmt <- function(x) formatC(x, format = "f", digits = 5)
range_of <- function(lo, hi) sprintf("%g-%g", round(lo, 1), round(hi, 1))
lines <- c(
  "# Several stratification variables: balance per variable",
  "",
  "Mean over the variables of each variable's criterion (fold_balance() of the",
  "variable alone; lower is better), the mean of their floors, and the fold sizes",
  "(smallest-largest, rows; iterative: means over 5 seeds).",
  sprintf("Command: `Rscript bench/strata_variables/compare_balance.R` (%s, R %s).",
          format(Sys.Date()), getRversion()),
  "",
  "| data | rows | groups | variables (strata; joint cells) | k | several | joint | iterative | floor | sizes: several | joint | iterative |",
  "|---|---|---|---|---|---|---|---|---|---|---|---|",
  sprintf("| %s | %d | %d | %d (%d; %d) | %d | %s | %s | %s | %s | %s | %s | %s |",
          wide$data, wide$rows, wide$groups, wide$variables, wide$strata,
          wide$joint_strata, wide$k, fmt(wide$criterion.several),
          fmt(wide$criterion.joint), fmt(wide$criterion.iterative), fmt(wide$floor),
          range_of(wide$size_min.several, wide$size_max.several),
          range_of(wide$size_min.joint, wide$size_max.joint),
          range_of(wide$size_min.iterative, wide$size_max.iterative)))
writeLines(lines, file.path(out_dir, "balance.md"))
cat(lines, sep = "\n")
