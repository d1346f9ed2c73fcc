# Several variables: the default against pooling the variables' levels into
# the strata of one variable (bench/balance/pooled_folds.R), on random
# settings (bench/balance/random_variable_setting.R), at the default size
# tolerance and at 0.1 (the pooled counts placed under the same tolerance).
# One command, from the project root after installing the package:
#   Rscript bench/balance/random_variables.R [SETTINGS] [SEED]
# (200 settings from seed 5000 by default; a few minutes). Writes
# bench/balance/results/random_variables.md and .csv. Columns: the
# criterion (mean of the variables' criteria) of the default and of the
# pooled folds, and their floor; pooled_ok, the default at or below pooling
# (at the floor where pooling is); the same at size_tolerance = 0.1.
suppressPackageStartupMessages(library(quorvel))
source("bench/balance/pooled_folds.R")
source("bench/balance/random_variable_setting.R")

args <- commandArgs(trailingOnly = TRUE)
n_settings <- if (length(args) >= 1L) as.integer(args[1]) else 200L
seed0 <- if (length(args) >= 2L) as.integer(args[2]) else 5000L

close_to <- function(a, b) a <= b * (1 + 1e-12) + 1e-15
compare <- function(s, tolerance) {
  default <- fold_balance(stratified_group_folds(s$variables, s$group, s$k,
                                                 size_tolerance = tolerance), s$variables)
  pooled <- fold_balance(pooled_folds(s$variables, s$group, s$k, size_tolerance = tolerance),
                         s$variables)
  c(default = default$criterion, pooled = pooled$criterion, floor = default$floor,
    ok = close_to(default$criterion, pooled$criterion) &&
      (!close_to(pooled$criterion, pooled$floor) || close_to(default$criterion, default$floor)))
}
rows <- lapply(seed0 + seq_len(n_settings), function(seed) {
  s <- random_variable_setting(seed)
  at_default <- compare(s, 0.01)
  at_tenth <- compare(s, 0.1)
  data.frame(seed = seed, data = s$name, rows = length(s$group), k = s$k,
             default = at_default[["default"]], pooled = at_default[["pooled"]],
             floor = at_default[["floor"]], pooled_ok = as.logical(at_default[["ok"]]),
             default_tol_0.1 = at_tenth[["default"]], pooled_tol_0.1 = at_tenth[["pooled"]],
             pooled_ok_tol_0.1 = as.logical(at_tenth[["ok"]]))
})
table <- do.call(rbind, rows)
dir.create("bench/balance/results", showWarnings = FALSE, recursive = TRUE)
utils::write.csv(table, "bench/balance/results/random_variables.csv", row.names = FALSE)

shown <- table
for (column in c("default", "pooled", "floor", "default_tol_0.1", "pooled_tol_0.1")) {
  shown[[column]] <- sprintf("%.6f", shown[[column]])
}
for (column in c("pooled_ok", "pooled_ok_tol_0.1")) {
  shown[[column]] <- ifelse(table[[column]], "yes", "NO")
}
header <- paste0("| ", paste(names(shown), collapse = " | "), " |")
rule <- paste0("|", paste(rep("---", ncol(shown)), collapse = "|"), "|")
lines <- c(header, rule, apply(shown, 1, function(r) paste0("| ", paste(trimws(r), collapse = " | "), " |")))
summary_lines <- c(
  "",
  sprintf("Settings: %d (seeds %d to %d).", nrow(table), seed0 + 1L, seed0 + n_settings),
  sprintf("Default at or below pooling (at the floor where pooling is): %d of %d; with size_tolerance = 0.1: %d of %d.",
          sum(table$pooled_ok), nrow(table), sum(table$pooled_ok_tol_0.1), nrow(table)),
  sprintf("quorvel %s, R %s.", utils::packageVersion("quorvel"), getRversion()))
writeLines(c("# Several variables against pooling them, on random settings", "",
             sprintf("Command: `Rscript bench/balance/random_variables.R %d %d`.", n_settings, seed0), "",
             lines, summary_lines),
           "bench/balance/results/random_variables.md")
writeLines(summary_lines)
