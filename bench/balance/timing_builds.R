# Time of the default placement and the plain rules under two installed
# builds of the package (say the branch's and its base), in turns: each round
# runs one process per build, the builds' order alternating, so that a burst
# of load on the shared machine slows both alike. Settings of timing.R at
# 10^6 rows: groups of 10 rows on average (ids in random row order, 5
# strata) with k = 5 and with k = 9 (a number of folds without a
# fixed-width copy), the benchmark suite's Pareto-sized groups, and the
# several-variables set. Per round and call the best of 2 wall seconds, and
# processor seconds (user + system) per call over calls in a row for about
# half a second (a shared machine's wall clock also counts the time the
# process waits for a processor); the report gives each build's best over
# the rounds and the ratios.
# Run from the project root:
#   Rscript bench/balance/timing_builds.R LIB_BEFORE LIB_AFTER [rounds]
# where each LIB is a library holding one installed build of quorvel.
args <- commandArgs(TRUE)

if (identical(args[1], "--child")) {
  suppressPackageStartupMessages(library(quorvel))
  source("bench/balance/settings.R")
  measure <- function(f) {
    seconds <- vapply(1:2, function(i) {
      start <- Sys.time()
      f()
      as.numeric(difftime(Sys.time(), start, units = "secs"))
    }, 1)
    times <- max(1L, ceiling(0.5 / min(seconds)))
    used <- system.time(for (i in seq_len(times)) f())
    c(min(seconds), (used[["user.self"]] + used[["sys.self"]]) / times)
  }
  d <- timing_data(1e6, 1e5, 5)
  set.seed(2)
  rows <- sample.int(1e6)
  d <- list(strata = d$strata[rows], group = d$group[rows])
  p <- suite_data(1e6, 1e5, 5L, 6105L)
  v <- timing_variable_set()
  times <- rbind(
    default_k5 = measure(function() stratified_group_folds(d$strata, d$group, 5)),
    balance_plain_k5 = measure(function() stratified_group_folds(d$strata, d$group, 5, refine = FALSE)),
    greedy_k5 = measure(function() stratified_group_folds(d$strata, d$group, 5, "greedy")),
    default_k9 = measure(function() stratified_group_folds(d$strata, d$group, 9)),
    balance_plain_k9 = measure(function() stratified_group_folds(d$strata, d$group, 9, refine = FALSE)),
    default_pareto = measure(function() stratified_group_folds(p$strata, p$group, 5)),
    default_variables = measure(function() stratified_group_folds(v$variables, v$group, 5)),
    balance_plain_variables = measure(function()
      stratified_group_folds(v$variables, v$group, 5, refine = FALSE)))
  writeLines(sprintf("%s %.6f %.6f", rownames(times), times[, 1], times[, 2]))
  quit(save = "no")
}

libs <- normalizePath(args[1:2])
rounds <- if (length(args) >= 3) as.integer(args[3]) else 5L
script <- "bench/balance/timing_builds.R"
results <- list(list(), list())
for (round in seq_len(rounds)) {
  turn <- if (round %% 2 == 1) 1:2 else 2:1
  for (b in turn) {
    out <- system2(file.path(R.home("bin"), "Rscript"), c(script, "--child"),
                   stdout = TRUE, env = paste0("R_LIBS=", libs[b]))
    fields <- strsplit(out, " ", fixed = TRUE)
    results[[b]][[round]] <- matrix(as.numeric(unlist(lapply(fields, `[`, 2:3))), ncol = 2,
                                    byrow = TRUE,
                                    dimnames = list(vapply(fields, `[`, "", 1), NULL))
  }
}
best <- lapply(results, function(r) {
  stacked <- simplify2array(r)
  apply(stacked, 1:2, min)
})
w <- lapply(best, function(b) b[, 1])
p <- lapply(best, function(b) b[, 2])
lines <- c(sprintf("Builds: before %s, after %s; %d rounds, best of each.", libs[1], libs[2],
                   rounds), "",
           paste("| call | wall s, before | wall s, after | after / before |",
                 "processor s, before | processor s, after | after / before |"),
           "|---|---|---|---|---|---|---|",
           sprintf("| %s | %.4f | %.4f | %.3f | %.4f | %.4f | %.3f |", names(w[[1]]),
                   w[[1]], w[[2]], w[[2]] / w[[1]], p[[1]], p[[2]], p[[2]] / p[[1]]),
           "", sprintf("Load average at the end: %s.",
                       paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
writeLines(lines)
