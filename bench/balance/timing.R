# Time of the default placement against one order() of the group ids and the
# plain rules, in one process: 10^6 and 10^7 rows in groups of 10 rows on
# average (ids in random row order), 5 strata, k = 5; the same counts with
# the benchmark suite's Pareto-sized groups (bench/suite/make_data.R, seed
# 6105), where no start is at the floor and every start is refined; and the
# several-variables timing set (10^6 rows, 10 variables of 2 to 5 levels,
# 10^5 groups, k = 5). Best of 15 rounds in which the calls take turns (of 3
# at 10^7, of 2 with several variables), and processor seconds per call
# over calls in a row.
# Run from the project root after installing the package:
#   Rscript bench/balance/timing.R
# Writes bench/balance/results/timing.md.
suppressPackageStartupMessages(library(quorvel))
source("bench/balance/settings.R")  # data_sets.R, strata_variables/data.R, suite_data()

# Wall seconds of one evaluation, read from Sys.time() (microseconds):
# system.time() counts whole milliseconds, too coarse for a call of a few.
wall_seconds <- function(expr, env) {
  start <- Sys.time()
  eval(expr, env)
  as.numeric(difftime(Sys.time(), start, units = "secs"))
}

best_of <- function(expr, times = 3L) {
  expr <- substitute(expr)
  env <- parent.frame()
  min(vapply(seq_len(times), function(i) wall_seconds(expr, env), 1))
}

# Processor seconds (user + system) per call over `times` calls in a row:
# on a shared virtual machine the wall clock also counts time the process
# waits for a processor.
cpu_per_call <- function(expr, times) {
  expr <- substitute(expr)
  env <- parent.frame()
  used <- system.time(for (i in seq_len(times)) eval(expr, env))
  (used[["user.self"]] + used[["sys.self"]]) / times
}

# Best wall seconds of each call over `rounds` rounds, the calls taking turns
# within a round so that a burst of load on the machine slows them alike.
one_variable <- function(n, rounds, pareto = FALSE) {
  if (pareto) {
    d <- suite_data(n, n / 10, 5L, 6105L)
  } else {
    d <- timing_data(n, n / 10, 5)
    set.seed(2)
    rows <- sample.int(n)
    d <- list(strata = d$strata[rows], group = d$group[rows])
  }
  calls <- list(
    order = quote(order(d$group)),
    default = quote(stratified_group_folds(d$strata, d$group, 5)),
    balance_plain = quote(stratified_group_folds(d$strata, d$group, 5, refine = FALSE)),
    greedy = quote(stratified_group_folds(d$strata, d$group, 5, "greedy")))
  env <- environment()
  seconds <- replicate(rounds, vapply(calls, function(call) wall_seconds(call, env), 1))
  loops <- if (n < 5e6) 20L else 3L
  c(apply(seconds, 1, min),
    order_cpu = cpu_per_call(order(d$group), loops),
    default_cpu = cpu_per_call(stratified_group_folds(d$strata, d$group, 5), loops))
}
one <- list("1e6" = one_variable(1e6, 15L), "1e7" = one_variable(1e7, 3L))
pareto <- list("1e6" = one_variable(1e6, 15L, TRUE), "1e7" = one_variable(1e7, 3L, TRUE))
v <- timing_variable_set()
several <- c(default = best_of(stratified_group_folds(v$variables, v$group, 5), 2L),
             balance_plain = best_of(stratified_group_folds(v$variables, v$group, 5, refine = FALSE), 2L),
             greedy = best_of(stratified_group_folds(v$variables, v$group, 5, "greedy"), 2L))
row_of <- function(n, t, sizes = "") {
  sprintf("| %s rows, %s groups%s, 5 strata, k = 5 | %.4f | %.4f | %.4f | %.4f | %.1f | %.4f | %.4f | %.1f |",
          n, sub("e\\+0", "e", format(as.numeric(n) / 10, scientific = TRUE)), sizes,
          t[["order"]], t[["default"]], t[["balance_plain"]], t[["greedy"]],
          t[["default"]] / t[["order"]], t[["order_cpu"]], t[["default_cpu"]],
          t[["default_cpu"]] / t[["order_cpu"]])
}
lines <- c(
  "# Time of the default placement", "",
  "Command: `Rscript bench/balance/timing.R`; one process. Wall seconds (from Sys.time()): best of 15 rounds in which the calls take turns (10^7 rows: of 3; several variables: best of 2). Processor seconds (user + system) per call over 20 calls in a row (10^7 rows: 3).", "",
  "| setting | order() | default | balance, refine = FALSE | greedy (refined) | default / order() | order() processor s | default processor s | default / order(), processor |",
  "|---|---|---|---|---|---|---|---|---|",
  row_of("1e6", one[["1e6"]]), row_of("1e7", one[["1e7"]]),
  row_of("1e6", pareto[["1e6"]], " of Pareto sizes"), row_of("1e7", pareto[["1e7"]], " of Pareto sizes"),
  sprintf("| 1e6 rows, 1e5 groups, 10 variables, k = 5 |  | %.4f | %.4f | %.4f |  |  |  |  |",
          several[["default"]], several[["balance_plain"]], several[["greedy"]]),
  "", sprintf("Load average at the end: %s (a shared machine).",
              paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
dir.create("bench/balance/results", showWarnings = FALSE, recursive = TRUE)
writeLines(lines, "bench/balance/results/timing.md")
writeLines(lines)
