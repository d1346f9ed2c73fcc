# Measures one way of balancing the variables of timing_variable_set() in
# this fresh R process: its seconds and its peak memory beyond the inputs and
# the result.
# Usage: Rscript bench/strata_variables/measure_variables.R MODE N GROUPS VARIABLES K OUT_CSV
#   MODE: several  (one stratified_group_folds() call with the variables as a
#                   data frame),
#         separate (one call per variable, each with that variable alone),
#         one      (one call with the first variable alone).
# The fastest of 3 runs counts (the machine may be shared). Memory around the
# first run: heap, R's "max used" cells beyond those before the call;
# process, the resident-set peak (VmHWM after resetting it through
# /proc/self/clear_refs), which also counts the native code's allocations.
args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
n <- as.numeric(args[2])
n_groups <- as.numeric(args[3])
n_variables <- as.integer(args[4])
k <- as.integer(args[5])
out_csv <- args[6]
invisible(compiler::enableJIT(0))
library(quorvel)
source("bench/strata_variables/data.R")
d <- timing_variable_set(n, n_groups, n_variables)
variables <- d$variables
group <- d$group
rm(d)

call <- switch(mode,
  several = function() stratified_group_folds(variables, group, k),
  separate = function() lapply(variables, stratified_group_folds, group = group, k = k),
  one = function() stratified_group_folds(variables[[1L]], group, k),
  stop("unknown mode: ", mode, call. = FALSE))

status_bytes <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}
heap_bytes <- function(column) {
  cells <- gc()[, column]
  cells[["Ncells"]] * 56 + cells[["Vcells"]] * 8
}

invisible(gc(reset = TRUE))
heap_before <- heap_bytes("used")
try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
rss_before <- status_bytes("VmRSS")
started <- Sys.time()
result <- call()
seconds <- as.numeric(Sys.time() - started, units = "secs")
rss_peak <- status_bytes("VmHWM")
heap_peak <- heap_bytes("max used")
result_bytes <- as.numeric(utils::object.size(result))
for (run in 2:3) {
  started <- Sys.time()
  result <- call()
  seconds <- min(seconds, as.numeric(Sys.time() - started, units = "secs"))
}
row <- data.frame(mode = mode, rows = n, groups = n_groups, variables = n_variables,
                  k = k, seconds = seconds,
                  heap_mb = (heap_peak - heap_before - result_bytes) / 2^20,
                  process_mb = (rss_peak - rss_before) / 2^20,
                  result_mb = result_bytes / 2^20)
utils::write.table(row, out_csv, sep = ",", row.names = FALSE,
                   col.names = !file.exists(out_csv), append = file.exists(out_csv))
print(row)
