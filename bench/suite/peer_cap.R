# Whether a peer runs on a setting: its time (and memory) predicted from the
# same peer on the smaller settings of the same shape (rows per group, strata,
# k) must stay below the caps. The prediction follows the log-log slope of the
# two largest measured sizes, at least linear and at most quadratic.

peer_prediction <- function(results, tool, setting, measure = "seconds") {
  same <- results[results$tool == tool & results$status == "ok" &
                    results$rows_per_group == setting$rows_per_group &
                    results$strata == setting$strata & results$k == setting$k &
                    results$rows < setting$rows, , drop = FALSE]
  if (nrow(same) == 0L) return(0)
  same <- same[order(same$rows), , drop = FALSE]
  last <- nrow(same)
  value <- pmax(same[[measure]], 1e-3)
  slope <- if (last >= 2L) {
    log(value[last] / value[last - 1L]) / log(same$rows[last] / same$rows[last - 1L])
  } else {
    1
  }
  slope <- min(max(slope, 1), 2)
  value[last] * (setting$rows / same$rows[last])^slope
}

# Peak memory a peer may be predicted to need on this shared machine, in MB.
peer_memory_cap_mb <- 8192

peer_skip_reason <- function(results, tool, setting, cap_seconds) {
  seconds <- peer_prediction(results, tool, setting, "seconds")
  if (seconds > cap_seconds) {
    return(sprintf("predicted %.0f s > cap %.0f s", seconds, cap_seconds))
  }
  memory <- peer_prediction(results, tool, setting, "process_peak_mb")
  if (memory > peer_memory_cap_mb) {
    return(sprintf("predicted %.0f MB > cap %.0f MB", memory, peer_memory_cap_mb))
  }
  NA_character_
}
