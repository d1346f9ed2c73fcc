# The default against scikit-learn's StratifiedGroupKFold (shuffle=False)
# and the refined "greedy" on random settings of the kinds a sceptic would
# try: group sizes Pareto (shape 0.9 to 2.5), log-normal or uniform; strata
# constant or mixed within groups, 2 to 50 of them with Zipf shares; k from 2
# up to the number of groups (k above 20 only with at most 300 groups, where
# scikit-learn's own run stays short). One command, from the project root
# after installing the package:
#   Rscript bench/balance/random_settings.R [SETTINGS] [SEED]
# (150 settings from seed 1000 by default; a few minutes, most of them
# scikit-learn's). Writes bench/balance/results/random_settings.md and .csv.
# Columns as in bench/balance/run.R: criterion and range of fold sizes of the
# default, greedy and scikit-learn; sklearn_ok, the default's criterion at or
# below scikit-learn's with sizes no further apart (or within 1 % of the
# mean fold size); greedy_ok, at or below greedy's; greedy_within, whether
# greedy's sizes lie within the bound of sklearn_ok; size_floor (where the
# default is above greedy), bench/balance/size_floor.R's lower bound on the
# criterion of every placement within that bound; unbounded and
# unbounded_range, the default with size_tolerance = Inf, and unbounded_ok,
# its criterion at or below both greedy's and scikit-learn's.
suppressPackageStartupMessages(library(quorvel))
source("bench/suite/sklearn_python.R")
source("bench/balance/size_floor.R")
source("bench/balance/sklearn_runs.R")
source("bench/balance/random_setting.R")

args <- commandArgs(trailingOnly = TRUE)
n_settings <- if (length(args) >= 1L) as.integer(args[1]) else 150L
seed0 <- if (length(args) >= 2L) as.integer(args[2]) else 1000L
python <- required_sklearn_python()

settings <- lapply(seed0 + seq_len(n_settings), random_setting)
sklearn_folds <- sklearn_folds_of(settings, python)

summary_of <- function(folds, s) {
  sizes <- tabulate(folds, s$k)
  c(criterion = fold_balance(folds, s$strata)$criterion, range = max(sizes) - min(sizes))
}
close_to <- function(a, b) a <= b * (1 + 1e-12) + 1e-15
rows <- lapply(seq_along(settings), function(i) {
  s <- settings[[i]]
  sk <- summary_of(sklearn_folds[[i]], s)
  default <- summary_of(stratified_group_folds(s$strata, s$group, s$k), s)
  greedy <- summary_of(stratified_group_folds(s$strata, s$group, s$k, method = "greedy"), s)
  unbounded <- summary_of(stratified_group_folds(s$strata, s$group, s$k, size_tolerance = Inf), s)
  allowed <- max(sk[["range"]], 0.01 * length(s$group) / s$k)
  data.frame(data = s$name, rows = length(s$group), k = s$k,
             default = default[["criterion"]], default_range = default[["range"]],
             greedy = greedy[["criterion"]], greedy_range = greedy[["range"]],
             sklearn = sk[["criterion"]], sklearn_range = sk[["range"]],
             sklearn_ok = close_to(default[["criterion"]], sk[["criterion"]]) &&
               default[["range"]] <= allowed,
             greedy_ok = close_to(default[["criterion"]], greedy[["criterion"]]),
             greedy_within = greedy[["range"]] <= allowed,
             size_floor = if (close_to(default[["criterion"]], greedy[["criterion"]])) NA else
               size_floor(s$strata, s$group, s$k, allowed),
             unbounded = unbounded[["criterion"]], unbounded_range = unbounded[["range"]],
             unbounded_ok = close_to(unbounded[["criterion"]], greedy[["criterion"]]) &&
               close_to(unbounded[["criterion"]], sk[["criterion"]]))
})
table <- do.call(rbind, rows)
dir.create("bench/balance/results", showWarnings = FALSE, recursive = TRUE)
utils::write.csv(table, "bench/balance/results/random_settings.csv", row.names = FALSE)

shown <- table
for (column in c("default", "greedy", "sklearn", "size_floor", "unbounded")) {
  shown[[column]] <- ifelse(is.na(shown[[column]]), "", sprintf("%.5f", shown[[column]]))
}
for (column in c("sklearn_ok", "greedy_ok", "greedy_within", "unbounded_ok")) {
  shown[[column]] <- ifelse(table[[column]], "yes", "NO")
}
header <- paste0("| ", paste(names(shown), collapse = " | "), " |")
rule <- paste0("|", paste(rep("---", ncol(shown)), collapse = "|"), "|")
lines <- c(header, rule, apply(shown, 1, function(r) paste0("| ", paste(trimws(r), collapse = " | "), " |")))
behind <- !table$greedy_ok
summary_lines <- c(
  "",
  sprintf("Settings: %d (seeds %d to %d).", nrow(table), seed0 + 1L, seed0 + n_settings),
  sprintf("Default at or below scikit-learn's criterion with no wider sizes (or within 1 %% of the mean fold size): %d of %d.",
          sum(table$sklearn_ok), nrow(table)),
  sprintf("Default at or below greedy's criterion: %d of %d; where it is above, greedy's sizes lie further apart than scikit-learn's check allows: %d of %d, and no placement within that bound reaches greedy's criterion (size_floor above it): %d of %d.",
          sum(table$greedy_ok), nrow(table), sum(behind & !table$greedy_within), sum(behind),
          sum(behind & table$size_floor > table$greedy, na.rm = TRUE), sum(behind)),
  sprintf("With size_tolerance = Inf, at or below both greedy's and scikit-learn's criterion: %d of %d.",
          sum(table$unbounded_ok), nrow(table)),
  sprintf("scikit-learn %s, quorvel %s, R %s.", sklearn_version(python),
          as.character(utils::packageVersion("quorvel")), getRversion()))
writeLines(c("# The default on random settings", "",
             sprintf("Command: `Rscript bench/balance/random_settings.R %d %d` (see its header for the columns).",
                     n_settings, seed0), "",
             lines, summary_lines), "bench/balance/results/random_settings.md")
writeLines(summary_lines)
