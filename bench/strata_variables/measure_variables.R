# Measures one way of balancing the variables of timing_variable_set() in
# this fresh R process: its seconds and its peak memory beyond the inputs and
# the result.
# Usage: Rscript bench/strata_variables/measure_variables.R MODE DATA_RDS K OUT_CSV
#   DATA_RDS: timing_variable_set()'s list, saved uncompressed by
#   compare_timing.R (read here so that no garbage of drawing the data sits
#   in the process when the call starts).
#   MODE: several  (one stratified_group_folds() call with the variables as a
#                   data frame),
#         separate (one call per variable, each with that variable alone),
#         one      (one call with the first variable alone).
# The fastest of 3 runs counts (the machine may be shared), in wall-clock and
# in CPU seconds (user + system; less sensitive to other processes). Memory around the
# first run: heap, R's "max used" cells beyond those before the call;
# process, the resident-set peak (VmHWM after resetting it through
# /proc/self/clear_refs), which also counts the native code's allocations.
args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
d <- readRDS(args[2])
k <- as.integer(args[3])
out_csv <- args[4]
invisible(compiler::enableJIT(0))
library(quorvel)
variables <- d$variables
group <- d$group
n <- length(group)
n_groups <- length(unique(group))
n_variables <- length(variables)
rm(d)
invisible(gc())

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
cpu_of <- function(before) sum((proc.time() - before)[c("user.self", "sys.self")])
cpu <- proc.time()
started <- Sys.time()
result <- call()
seconds <- as.numeric(Sys.time() - started, units = "secs")
cpu_seconds <- cpu_of(cpu)
rss_peak <- status_bytes("VmHWM")
heap_peak <- heap_bytes("max used")
result_bytes <- as.numeric(utils::object.size(result))
for (run in 2:3) {
  cpu <- proc.time()
  started <- Sys.time()
  result <- call()
  seconds <- min(seconds, as.numeric(Sys.time() - started, units = "secs"))
  cpu_seconds <- min(cpu_seconds, cpu_of(cpu))
}
row <- data.frame(mode = mode, rows = n, groups = n_groups, variables = n_variables,
                  k = k, seconds = seconds, cpu_seconds = cpu_seconds,
                  heap_mb = (heap_peak - heap_before - result_bytes) / 2^20,
                  process_mb = (rss_peak - rss_before - result_bytes) / 2^20,
                  result_mb = result_bytes / 2^20)
utils::write.table(row, out_csv, sep = ",", row.names = FALSE,
                   col.names = !file.exists(out_csv), append = file.exists(out_csv))
print(row)
