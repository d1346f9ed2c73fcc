# The benchmark suite: quorvel's two methods against the floor of any R-level
# method (one order() of the group ids) and the peers (scikit-learn's
# StratifiedGroupKFold, rsample's group_vfold_cv(strata =)) on synthetic data
# of 10^4 rows and up, measured in one run. Run from the project root after
# Rscript tools/setup.R:
#
#   Rscript bench/suite/run_suite.R              # up to 10^7 rows
#   Rscript bench/suite/run_suite.R --max-rows 1e8
#   Rscript bench/suite/run_suite.R --help
#
# Writes suite.csv, suite.md, time_vs_rows.png and suite.log into
# bench/suite/results (or --out). Each call runs in a fresh process
# (measure_call.R, measure_sklearn.py) on data that make_data.R writes once
# per data set and both values of k share.

suite_dir <- function() {
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  dirname(normalizePath(file[1]))
}
here <- suite_dir()
for (part in c("suite_options.R", "peer_cap.R", "sklearn_python.R", "write_report.R")) {
  source(file.path(here, part))
}

options <- parse_suite_options(commandArgs(trailingOnly = TRUE))
out <- if (is.null(options$out)) file.path(here, "results") else options$out
dir.create(out, showWarnings = FALSE, recursive = TRUE)
log_file <- file.path(out, "suite.log")
cat("", file = log_file)
say <- function(...) {
  line <- sprintf(...)
  cat(line, "\n", sep = "")
  cat(line, "\n", sep = "", file = log_file, append = TRUE)
}

if (!requireNamespace("quorvel", quietly = TRUE)) {
  stop("quorvel is not installed: run Rscript tools/setup.R first", call. = FALSE)
}
python <- sklearn_python()
has_rsample <- requireNamespace("rsample", quietly = TRUE)
rscript <- file.path(R.home("bin"), "Rscript")
has_timeout <- nzchar(Sys.which("timeout"))

git_commit <- tryCatch(
  system2("git", c("-C", shQuote(here), "rev-parse", "--short", "HEAD"),
          stdout = TRUE, stderr = FALSE),
  error = function(e) character(), warning = function(w) character())
about <- c(
  date = format(Sys.time(), "%Y-%m-%d %H:%M %Z"),
  machine = sprintf("%d cores, %.0f GB memory", parallel::detectCores(),
                    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1",
                      grep("^MemTotal", readLines("/proc/meminfo"), value = TRUE))) / 2^20),
  R = R.version$version.string,
  quorvel = paste0(utils::packageVersion("quorvel"),
                   if (length(git_commit)) paste0(" (commit ", git_commit, ")")),
  `scikit-learn` = if (is.na(python)) "not available" else sklearn_version(python),
  rsample = if (has_rsample) as.character(utils::packageVersion("rsample")) else "not installed",
  `load average at start` = paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3],
                                  collapse = " "),
  command = paste(c("Rscript bench/suite/run_suite.R", commandArgs(trailingOnly = TRUE)),
                  collapse = " ")
)
for (name in names(about)) say("%s: %s", name, about[[name]])

# One measured call in a fresh process; a row of the results.
measure <- function(tool, dir, setting, limit = NA) {
  out_csv <- file.path(dir, paste0("result-", tool, ".csv"))
  err_file <- file.path(dir, paste0("stderr-", tool, ".txt"))
  unlink(out_csv)
  command <- if (tool == "sklearn") {
    c(python, file.path(here, "measure_sklearn.py"), dir, setting$k, out_csv)
  } else {
    c(rscript, file.path(here, "measure_call.R"), tool, dir, setting$k, out_csv)
  }
  if (!is.na(limit) && has_timeout) command <- c("timeout", sprintf("%.0f", limit), command)
  code <- system2(command[1], shQuote(command[-1]), stdout = FALSE, stderr = err_file)
  row <- data.frame(tool = tool, status = "ok", seconds = NA_real_,
                    cpu_seconds = NA_real_, runs = NA_integer_,
                    heap_beyond_mb = NA_real_, process_beyond_mb = NA_real_,
                    result_mb = NA_real_, valid = NA, note = "")
  if (code == 124L && !is.na(limit)) {
    row$status <- "timeout"
    row$note <- sprintf("stopped after %.0f s", limit)
  } else if (code != 0L || !file.exists(out_csv)) {
    row$status <- "failed"
    row$note <- paste(utils::tail(readLines(err_file, warn = FALSE), 2), collapse = " ")
  } else {
    measured <- utils::read.csv(out_csv)
    for (column in setdiff(intersect(names(row), names(measured)), "tool")) {
      row[[column]] <- measured[[column]]
    }
    if (isFALSE(as.logical(row$valid))) row$status <- "invalid"
  }
  row
}

skipped <- function(tool, reason) {
  data.frame(tool = tool, status = "skipped", seconds = NA_real_,
             cpu_seconds = NA_real_, runs = NA_integer_,
             heap_beyond_mb = NA_real_, process_beyond_mb = NA_real_,
             result_mb = NA_real_, valid = NA, note = reason)
}

grid <- suite_grid(options)
data_sets <- unique(grid[c("rows", "groups", "rows_per_group", "strata")])
data_root <- tempfile("quorvel-suite-")
on.exit(unlink(data_root, recursive = TRUE), add = TRUE)
results <- NULL
suite_started <- proc.time()[["elapsed"]]

for (d in seq_len(nrow(data_sets))) {
  data_set <- data_sets[d, ]
  dir <- file.path(data_root, sprintf("data-%d", d))
  # The seed depends only on the data set, so any subset of the grid sees
  # the same data.
  seed <- as.integer(log10(data_set$rows) * 1000 + data_set$rows_per_group * 10 +
                       data_set$strata)
  started <- proc.time()[["elapsed"]]
  code <- system2(rscript, shQuote(c(file.path(here, "make_data.R"),
                                     format(data_set$rows, scientific = FALSE),
                                     format(data_set$groups, scientific = FALSE),
                                     data_set$strata, seed, dir)))
  if (code != 0L) stop("generating the data failed", call. = FALSE)
  say("data: %g rows, %g groups, %d strata (%.1f s to generate)", data_set$rows,
      data_set$groups, data_set$strata, proc.time()[["elapsed"]] - started)

  settings <- merge(data_set, grid)
  # order() does not depend on k: one measurement serves every k.
  order_row <- measure("order", dir, settings[1L, ])
  for (s in seq_len(nrow(settings))) {
    setting <- settings[s, ]
    rows <- list(order_row, measure("balance", dir, setting),
                 measure("greedy", dir, setting))
    for (peer in c("sklearn", "rsample")) {
      available <- if (peer == "sklearn") !is.na(python) else has_rsample
      reason <- if (!available) "not installed" else
        peer_skip_reason(results, peer, setting, options$peer_cap)
      rows[[length(rows) + 1L]] <- if (is.na(reason)) {
        measure(peer, dir, setting, limit = 3 * options$peer_cap)
      } else {
        skipped(peer, reason)
      }
    }
    rows <- do.call(rbind, rows)
    rows <- cbind(setting[rep(1L, nrow(rows)), ], rows, row.names = NULL)
    n_int_mb <- 4 * setting$rows / 2^20
    rows$process_peak_mb <- rows$process_beyond_mb + rows$result_mb
    rows$heap_beyond_nint <- rows$heap_beyond_mb / n_int_mb
    rows$process_beyond_nint <- rows$process_beyond_mb / n_int_mb
    results <- rbind(results, rows)
    utils::write.csv(results, file.path(out, "suite.csv"), row.names = FALSE)
    say("  k = %2d: %s", setting$k, paste(sprintf("%s %s", rows$tool,
      ifelse(rows$status == "ok", sprintf("%.3g s", rows$seconds), rows$status)),
      collapse = ", "))
  }
  unlink(dir, recursive = TRUE)
}

minutes <- (proc.time()[["elapsed"]] - suite_started) / 60
about[["run time"]] <- sprintf("%.1f minutes", minutes)
about[["load average at end"]] <- paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3],
                                        collapse = " ")
say("run time: %.1f minutes", minutes)
write_suite_report(results, out, about)
say("wrote %s", paste(file.path(out, c("suite.csv", "suite.md", "time_vs_rows.png")),
                      collapse = ", "))
