# Balance of the default placement against scikit-learn's StratifiedGroupKFold
# (shuffle=False, run as a black box in Debian's python3-sklearn), against
# the other rule, and with several variables against pooling the variables'
# levels as the strata of one variable. One command, from the project root
# after installing the package:
#   Rscript bench/balance/run.R
# Prints the table and writes bench/balance/results/balance.md and .csv.
#
# Columns: the criterion (fold_balance()'s: the mean over strata of the sd
# across folds of the stratum's shares; with several variables the mean of
# the variables' criteria) and the range of fold sizes (rows) of
#   default: stratified_group_folds() as called without options
#            ("balance", refined);
#   greedy:  method = "greedy" (refined);
#   sklearn: StratifiedGroupKFold(n_splits = k) (one variable only);
#   pooled:  several variables only: every variable's levels as the strata of
#            one variable, through stratified_group_folds_counts();
# the floor (the criterion of the most even split that whole counts allow)
# and, one variable only, size_floor: a lower bound on the criterion of every
# placement whose fold sizes lie no further apart than scikit-learn's (or
# within 1 % of the mean fold size), the bound of sklearn_ok below
# (bench/balance/size_floor.R). Checks: sklearn_ok, the default's criterion
# at or below scikit-learn's with a range of fold sizes no wider (or within
# 1 % of the mean fold size); greedy_ok, the default's criterion at or below
# greedy's (the summary says whether, where it is above, greedy's fold sizes
# lie further apart than sklearn_ok allows and size_floor lies above
# greedy's criterion: no placement can then meet both checks); pooled_ok,
# at or below the pooled one (at the floor where that is). One variable
# only: unbounded and unbounded_sizes, the default with size_tolerance =
# Inf, and unbounded_ok, its criterion at or below both greedy's and
# scikit-learn's.
suppressPackageStartupMessages(library(quorvel))
source("bench/balance/settings.R")
source("bench/suite/sklearn_python.R")
source("bench/balance/size_floor.R")
source("bench/balance/sklearn_runs.R")
source("bench/balance/pooled_folds.R")

out_dir <- "bench/balance/results"
python <- required_sklearn_python()

summary_of <- function(folds, strata, k) {
  b <- fold_balance(folds, strata)
  sizes <- tabulate(folds, k)
  c(criterion = b$criterion, floor = b$floor, size_min = min(sizes), size_max = max(sizes))
}

timed <- function(expr) {
  started <- proc.time()[["elapsed"]]
  value <- force(expr)
  list(value = value, seconds = proc.time()[["elapsed"]] - started)
}

# Rows of the table.
row_of <- function(s, several, default, greedy, sklearn = NULL, pooled = NULL, seconds,
                   unbounded = NULL) {
  allowed_range <- if (is.null(sklearn)) NA else
    max(sklearn[["size_max"]] - sklearn[["size_min"]], 0.01 * length(s$group) / s$k)
  n <- length(s$group)
  na4 <- c(criterion = NA, floor = NA, size_min = NA, size_max = NA)
  sk <- if (is.null(sklearn)) na4 else sklearn
  po <- if (is.null(pooled)) na4 else pooled
  ub <- if (is.null(unbounded)) na4 else unbounded
  mean_size <- n / s$k
  range <- function(x) x[["size_max"]] - x[["size_min"]]
  close_to <- function(a, b) a <= b * (1 + 1e-12) + 1e-15
  data.frame(
    data = s$name, rows = n, groups = length(unique(s$group)),
    largest_group = max(tabulate(match(s$group, unique(s$group)))),
    strata = if (several) sum(vapply(s$variables, function(v) length(unique(v)), 1)) else length(unique(s$strata)),
    k = s$k,
    default = default[["criterion"]], default_sizes = sprintf("%d-%d", default[["size_min"]], default[["size_max"]]),
    greedy = greedy[["criterion"]], greedy_sizes = sprintf("%d-%d", greedy[["size_min"]], greedy[["size_max"]]),
    sklearn = sk[["criterion"]],
    sklearn_sizes = if (is.null(sklearn)) NA else sprintf("%d-%d", sk[["size_min"]], sk[["size_max"]]),
    pooled = po[["criterion"]],
    floor = default[["floor"]],
    size_floor = if (is.null(sklearn)) NA else size_floor(s$strata, s$group, s$k, allowed_range),
    sklearn_ok = if (is.null(sklearn)) NA else
      close_to(default[["criterion"]], sk[["criterion"]]) &&
        (range(default) <= range(sk) || range(default) <= 0.01 * mean_size),
    greedy_ok = close_to(default[["criterion"]], greedy[["criterion"]]),
    greedy_sizes_narrower = range(default) < range(greedy),
    greedy_out_of_reach = !is.null(sklearn) && range(greedy) > allowed_range,
    pooled_ok = if (is.null(pooled)) NA else
      close_to(default[["criterion"]], po[["criterion"]]) &&
        (!close_to(po[["criterion"]], po[["floor"]]) || close_to(default[["criterion"]], default[["floor"]])),
    default_seconds = seconds,
    unbounded = ub[["criterion"]],
    unbounded_sizes = if (is.null(unbounded)) NA else sprintf("%d-%d", ub[["size_min"]], ub[["size_max"]]),
    unbounded_ok = if (is.null(unbounded)) NA else
      close_to(ub[["criterion"]], greedy[["criterion"]]) && close_to(ub[["criterion"]], sk[["criterion"]]))
}

# One variable: scikit-learn's folds for every setting in one Python run.
singles <- single_settings()
sklearn_folds <- sklearn_folds_of(singles, python)

rows <- list()
for (i in seq_along(singles)) {
  s <- singles[[i]]
  sk_folds <- sklearn_folds[[i]]
  default <- timed(stratified_group_folds(s$strata, s$group, s$k))
  greedy <- stratified_group_folds(s$strata, s$group, s$k, method = "greedy")
  unbounded <- stratified_group_folds(s$strata, s$group, s$k, size_tolerance = Inf)
  rows[[length(rows) + 1L]] <- row_of(
    s, FALSE, summary_of(default$value, s$strata, s$k), summary_of(greedy, s$strata, s$k),
    sklearn = summary_of(sk_folds, s$strata, s$k), seconds = default$seconds,
    unbounded = summary_of(unbounded, s$strata, s$k))
}

# Several variables: the default against pooling the levels.
for (s in several_settings()) {
  default <- timed(stratified_group_folds(s$variables, s$group, s$k))
  greedy <- stratified_group_folds(s$variables, s$group, s$k, method = "greedy")
  pooled <- pooled_folds(s$variables, s$group, s$k)
  rows[[length(rows) + 1L]] <- row_of(
    s, TRUE, summary_of(default$value, s$variables, s$k), summary_of(greedy, s$variables, s$k),
    pooled = summary_of(pooled, s$variables, s$k), seconds = default$seconds)
}

table <- do.call(rbind, rows)
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
utils::write.csv(table, file.path(out_dir, "balance.csv"), row.names = FALSE)

shown <- table
for (column in c("default", "greedy", "sklearn", "pooled", "floor", "size_floor", "unbounded")) {
  shown[[column]] <- ifelse(is.na(shown[[column]]), "", sprintf("%.5f", shown[[column]]))
}
for (column in c("sklearn_sizes", "unbounded_sizes")) shown[[column]][is.na(shown[[column]])] <- ""
shown$greedy_sizes_narrower <- NULL
shown$greedy_out_of_reach <- NULL
for (column in c("sklearn_ok", "greedy_ok", "pooled_ok", "unbounded_ok")) {
  shown[[column]] <- ifelse(is.na(table[[column]]), "", ifelse(table[[column]], "yes", "NO"))
}
shown$default_seconds <- sprintf("%.2f", shown$default_seconds)
header <- paste0("| ", paste(names(shown), collapse = " | "), " |")
rule <- paste0("|", paste(rep("---", ncol(shown)), collapse = "|"), "|")
lines <- c(header, rule, apply(shown, 1, function(r) paste0("| ", paste(trimws(r), collapse = " | "), " |")))
summary_lines <- c(
  "",
  sprintf("Settings: %d (%d with one variable, %d with several).", nrow(table),
          sum(!is.na(table$sklearn)), sum(!is.na(table$pooled))),
  sprintf("Default at or below scikit-learn's criterion with no wider sizes (or within 1 %% of the mean fold size): %d of %d.",
          sum(table$sklearn_ok, na.rm = TRUE), sum(!is.na(table$sklearn_ok))),
  sprintf("Default at or below greedy's criterion: %d of %d; where it is above, its fold sizes are closer than greedy's: %d of %d.",
          sum(table$greedy_ok), nrow(table),
          sum(!table$greedy_ok & table$greedy_sizes_narrower), sum(!table$greedy_ok)),
  sprintf("Where it is above greedy's criterion, greedy's fold sizes lie further apart than scikit-learn's check allows, and no placement within that bound reaches greedy's criterion (size_floor above it): %d of %d.",
          sum(!table$greedy_ok & table$greedy_out_of_reach &
                !is.na(table$size_floor) & table$size_floor > table$greedy),
          sum(!table$greedy_ok)),
  sprintf("One variable, with size_tolerance = Inf: at or below both greedy's and scikit-learn's criterion: %d of %d.",
          sum(table$unbounded_ok, na.rm = TRUE), sum(!is.na(table$unbounded_ok))),
  sprintf("Several variables, default at or below pooling (at the floor where pooling is): %d of %d.",
          sum(table$pooled_ok, na.rm = TRUE), sum(!is.na(table$pooled_ok))),
  sprintf("scikit-learn %s, quorvel %s, R %s.", sklearn_version(python),
          as.character(utils::packageVersion("quorvel")), getRversion()))
writeLines(c("# Balance of the default placement", "",
             "Command: `Rscript bench/balance/run.R` (see its header for the columns).", "",
             lines, summary_lines), file.path(out_dir, "balance.md"))
writeLines(c(lines, summary_lines))
