# Time and memory of several stratification variables at once against one
# call per variable: 10^6 rows in 10^5 groups, 10 variables of 2 to 5 levels,
# k = 5 and 10, each measurement in a fresh R process
# (bench/strata_variables/measure_variables.R).
#
# Run from the project root after installing the package:
#   Rscript bench/strata_variables/compare_timing.R            # 1e6 rows, 1e5 groups, 10 variables
#   Rscript bench/strata_variables/compare_timing.R 1e5 1e4 10 # smaller
# Writes bench/strata_variables/results/timing.csv and timing.md.
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1L) args[1] else "1e6"
n_groups <- if (length(args) >= 2L) args[2] else "1e5"
n_variables <- if (length(args) >= 3L) args[3] else "10"
out_dir <- "bench/strata_variables/results"
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
out_csv <- file.path(out_dir, "timing.csv")
unlink(out_csv)
source("bench/strata_variables/data.R")
data_file <- tempfile(fileext = ".rds")
saveRDS(timing_variable_set(as.numeric(n), as.numeric(n_groups), as.integer(n_variables)),
        data_file, compress = FALSE)
rscript <- file.path(R.home("bin"), "Rscript")
for (k in c("5", "10")) {
  for (mode in c("one", "several", "separate")) {
    status <- system2(rscript, c("bench/strata_variables/measure_variables.R", mode,
                                 data_file, k, out_csv))
    if (status != 0) stop("measurement failed: ", mode, " k = ", k, call. = FALSE)
  }
}
unlink(data_file)
table <- utils::read.csv(out_csv)
label <- c(one = "one variable (the first) alone",
           several = "all variables in one call",
           separate = "one call per variable, all of them")
lines <- c(
  "# Several stratification variables: time and memory",
  "",
  sprintf("%s rows in %s groups, %s variables of 2 to 5 levels; fastest of 3 runs, memory",
          format(as.numeric(n), big.mark = ",", scientific = FALSE),
          format(as.numeric(n_groups), big.mark = ",", scientific = FALSE), n_variables),
  "beyond the inputs and the result (heap: R's cells; process: resident-set peak).",
  sprintf("Command: `Rscript bench/strata_variables/compare_timing.R %s %s %s` (%s, R %s, %s).",
          n, n_groups, n_variables, format(Sys.Date()), getRversion(),
          trimws(sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"),
                                      value = TRUE)[1L]))),
  "",
  sprintf("Load average when the measurements ended: %s (2 cores).",
          paste(strsplit(readLines("/proc/loadavg"), " ")[[1L]][1:3], collapse = ", ")),
  "",
  "| k | what | seconds | CPU seconds | heap MB | process MB |",
  "|---|---|---|---|---|---|",
  sprintf("| %d | %s | %.3f | %.3f | %.1f | %.1f |", table$k, label[table$mode],
          table$seconds, table$cpu_seconds, table$heap_mb, table$process_mb))
writeLines(lines, file.path(out_dir, "timing.md"))
cat(lines, sep = "\n")
