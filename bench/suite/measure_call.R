# Measures one call on one data set in a fresh R process: its seconds and
# its peak memory beyond the inputs and the result. A fresh process per call
# keeps one call's garbage and malloc arenas out of the next one's figures.
# Usage: Rscript bench/suite/measure_call.R TOOL DIR K OUT_CSV [BUDGET_S]
#   TOOL: balance, greedy (quorvel's methods), order (one order() of the group
#   ids) or rsample (group_vfold_cv(strata =) on each group's majority
#   stratum). The call is repeated while the repeats fit in BUDGET_S seconds
#   (at most 5 runs); the fastest run counts, as the machine may be shared.
#   Wall-clock seconds come from Sys.time() (microseconds, where proc.time()
#   has milliseconds); CPU seconds (user + system) are kept beside them.
#
# Memory, both measured around the first run:
#   heap: R's own "max used" cells (gc(reset = TRUE) before, gc() after);
#   process: the resident-set peak, VmHWM of /proc/self/status, after
#   resetting it by writing 5 to /proc/self/clear_refs; it also counts what
#   the C++ code and R's sort allocate outside R's heap.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 4L) {
  stop("usage: Rscript measure_call.R TOOL DIR K OUT_CSV [BUDGET_S]", call. = FALSE)
}
tool <- args[1]
dir <- args[2]
k <- as.integer(args[3])
out_csv <- args[4]
budget <- if (length(args) >= 5L) as.numeric(args[5]) else 1

# No byte-compiling of this script's closures on their first call, which would
# count in the heap peak of the measured call.
invisible(compiler::enableJIT(0))

read_int32 <- function(name, n = file.size(file.path(dir, name)) / 4) {
  readBin(file.path(dir, name), integer(), n, size = 4L, endian = "little")
}
strata <- read_int32("strata.i32")
group <- read_int32("group.i32")
n <- length(group)

call <- switch(tool,
  balance = ,
  greedy = {
    library(quorvel)
    function() stratified_group_folds(strata, group, k = k, method = tool)
  },
  order = function() order(group),
  rsample = {
    library(rsample)
    # rsample requires one stratum per group: each group's majority stratum,
    # as a factor (numeric strata would be binned into quartiles).
    data <- data.frame(group = group,
                       stratum = factor(read_int32("group_stratum.i32")[group]))
    rm(strata, group)
    function() group_vfold_cv(data, group = group, v = k, strata = stratum)
  },
  stop("unknown tool: ", tool, call. = FALSE)
)

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}
heap_bytes <- function(column) {
  cells <- gc()[, column]
  cells[["Ncells"]] * (if (.Machine$sizeof.pointer == 8L) 56 else 28) +
    cells[["Vcells"]] * 8
}
result_bytes <- function(result) {
  if (tool == "rsample") {
    # The row indices the splits hold; the data frame is shared, not copied.
    return(4 * sum(vapply(result$splits,
                          function(s) length(as.integer(s, data = "analysis")),
                          numeric(1))))
  }
  as.numeric(utils::object.size(result))
}

# Wall-clock and CPU seconds of one call; the result goes to `result`.
timed_call <- function() {
  cpu <- proc.time()
  started <- Sys.time()
  result <<- call()
  wall <- as.numeric(difftime(Sys.time(), started, units = "secs"))
  cpu <- proc.time() - cpu
  c(wall = wall, cpu = cpu[["user.self"]] + cpu[["sys.self"]])
}

set.seed(1)
invisible(gc())
cat("5", file = "/proc/self/clear_refs")
rss_before <- status_kb("VmRSS")
invisible(gc(reset = TRUE))
heap_before <- heap_bytes(1L)  # "used"
times <- rbind(timed_call())
heap_peak <- heap_bytes(5L)    # "max used"
rss_peak <- status_kb("VmHWM")
result_size <- result_bytes(result)

# A fold vector must keep every group whole, with ids 1..k.
valid <- if (tool %in% c("balance", "greedy")) {
  first <- integer(max(group))
  first[group] <- result
  length(result) == n && all(result >= 1L & result <= k) && all(first[group] == result)
} else {
  NA
}

while (nrow(times) < 5L && sum(times[, "wall"]) + min(times[, "wall"]) < budget) {
  rm(result)
  invisible(gc())
  times <- rbind(times, timed_call())
}

utils::write.csv(data.frame(
  tool = tool, seconds = min(times[, "wall"]), cpu_seconds = min(times[, "cpu"]),
  runs = nrow(times),
  heap_beyond_mb = (heap_peak - heap_before - result_size) / 2^20,
  process_beyond_mb = (rss_peak - rss_before - result_size) / 2^20,
  result_mb = result_size / 2^20, valid = valid
), out_csv, row.names = FALSE)
