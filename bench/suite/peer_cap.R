# Whether a peer runs on a setting: its CPU time (and memory) predicted from
# the same peer on the smaller settings of the same shape (rows per group,
# strata, k) must stay below the caps. CPU seconds, not wall-clock ones, so
# that other load on a shared machine does not change what runs. The
# prediction scales the largest measured size by the log-log slope between
# the two largest ones, kept between linear and quadratic. Below half a
# second a run is mostly fixed cost and noise, so a slope from it is not
# trusted: linear then.
# A peer that ran out of time on a setting is not tried again on the other
# strata and k of that size; one skipped or out of time is not tried on the
# larger sizes of that shape; one with nothing smaller to predict from (a run
# with --min-rows above 10^5) only runs up to 10^5 rows.

trusted_seconds <- 0.5
unpredicted_rows <- 1e5

peer_prediction <- function(results, tool, setting, measure = "cpu_seconds") {
  same <- results[results$tool == tool & results$status == "ok" &
                    results$rows_per_group == setting$rows_per_group &
                    results$strata == setting$strata & results$k == setting$k &
                    results$rows < setting$rows, , drop = FALSE]
  if (nrow(same) == 0L) return(if (setting$rows <= unpredicted_rows) 0 else Inf)
  same <- same[order(same$rows), , drop = FALSE]
  last <- nrow(same)
  value <- pmax(same[[measure]], 1e-6)
  slope <- 1
  if (last >= 2L && same$cpu_seconds[last - 1L] >= trusted_seconds) {
    slope <- log(value[last] / value[last - 1L]) /
      log(same$rows[last] / same$rows[last - 1L])
  }
  slope <- min(max(slope, 1), 2)
  value[last] * (setting$rows / same$rows[last])^slope
}

# Peak memory a peer may be predicted to need on this shared machine, in MB.
peer_memory_cap_mb <- 8192

peer_skip_reason <- function(results, tool, setting, cap_seconds) {
  if (is.null(results)) {
    if (setting$rows <= unpredicted_rows) return(NA_character_)
    return("no smaller setting in this run to predict from")
  }
  timed_out <- results$tool == tool & results$status == "timeout" &
    results$rows == setting$rows & results$rows_per_group == setting$rows_per_group
  if (any(timed_out)) return("ran out of time on this size")
  smaller_out <- results$tool == tool & results$status %in% c("skipped", "timeout") &
    results$rows < setting$rows & results$rows_per_group == setting$rows_per_group &
    results$strata == setting$strata & results$k == setting$k
  if (any(smaller_out)) return("skipped on a smaller setting")
  seconds <- peer_prediction(results, tool, setting, "cpu_seconds")
  if (is.infinite(seconds)) return("no smaller setting in this run to predict from")
  if (seconds > cap_seconds) {
    return(sprintf("predicted %.0f CPU s > cap %.0f s", seconds, cap_seconds))
  }
  memory <- peer_prediction(results, tool, setting, "process_peak_mb")
  if (memory > peer_memory_cap_mb) {
    return(sprintf("predicted %.0f MB > cap %.0f MB", memory, peer_memory_cap_mb))
  }
  NA_character_
}
