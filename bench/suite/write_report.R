# The suite's report: suite.md (tables) and time_vs_rows.png (log-log plot)
# from the results that run_suite.R collects. To redraw them from a kept CSV:
#   Rscript bench/suite/write_report.R [bench/suite/results/suite.csv]

report_tools <- c("balance", "greedy", "order", "sklearn", "rsample")
tool_labels <- c(balance = "quorvel balance", greedy = "quorvel greedy",
                 order = "order(group)", sklearn = "scikit-learn",
                 rsample = "rsample")

# Three significant digits, without scientific notation for the usual range.
# CPU seconds tick in milliseconds: a zero means less than one tick.
format_seconds <- function(x) {
  ifelse(is.na(x), "", ifelse(x == 0, "< 0.001",
                              formatC(signif(x, 3), format = "fg", digits = 3, flag = "#")))
}
format_ratio <- function(x) {
  ifelse(!is.finite(x), "", ifelse(x >= 10, sprintf("%.0f", x), sprintf("%.1f", x)))
}
# Powers of ten as 10 with a superscript exponent, other numbers in full.
format_power <- function(x) {
  power <- round(log10(x))
  superscript <- vapply(strsplit(as.character(power), ""), function(digits)
    paste(c("\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074", "\u2075", "\u2076",
            "\u2077", "\u2078", "\u2079")[as.integer(digits) + 1L], collapse = ""),
    character(1))
  ifelse(abs(x - 10^power) < 0.5, paste0("10", superscript),
         format(x, big.mark = ",", scientific = FALSE))
}

# One row per setting, one column per tool and measure.
wide_results <- function(results) {
  keys <- c("rows", "groups", "strata", "k")
  settings <- unique(results[keys])
  settings <- settings[do.call(order, settings), , drop = FALSE]
  setting_id <- do.call(paste, settings)
  result_id <- do.call(paste, results[keys])
  for (tool in report_tools) {
    mine <- results[results$tool == tool, , drop = FALSE]
    at <- match(setting_id, result_id[results$tool == tool])
    ok <- mine$status[at] == "ok"
    settings[[paste0(tool, "_s")]] <- ifelse(ok, mine$seconds[at], NA)
    settings[[paste0(tool, "_cpu")]] <- ifelse(ok, mine$cpu_seconds[at], NA)
    settings[[paste0(tool, "_status")]] <- mine$status[at]
    settings[[paste0(tool, "_nint")]] <- mine$process_beyond_nint[at]
  }
  settings
}

# clock: "s" for wall-clock seconds, "cpu" for CPU seconds.
markdown_table <- function(wide, clock = "s") {
  time <- function(tool) wide[[paste0(tool, "_", clock)]]
  shown <- function(tool) {
    status <- wide[[paste0(tool, "_status")]]
    ifelse(is.na(status), "", ifelse(status == "ok", format_seconds(time(tool)), status))
  }
  unit <- if (clock == "cpu") "CPU s" else "s"
  cells <- data.frame(
    rows = format_power(wide$rows), groups = format_power(wide$groups),
    strata = as.character(wide$strata), k = as.character(wide$k),
    balance = shown("balance"), greedy = shown("greedy"),
    `order()` = shown("order"), sklearn = shown("sklearn"),
    rsample = shown("rsample"),
    `balance / order()` = format_ratio(time("balance") / time("order")),
    `greedy / order()` = format_ratio(time("greedy") / time("order")),
    `sklearn / balance` = format_ratio(time("sklearn") / time("balance")),
    `balance memory` = sprintf("%.1f", wide$balance_nint),
    `greedy memory` = sprintf("%.1f", wide$greedy_nint),
    check.names = FALSE)
  names(cells)[5:9] <- paste(names(cells)[5:9], unit)
  c(paste0("| ", paste(names(cells), collapse = " | "), " |"),
    paste0("|", paste(rep(" --- |", ncol(cells)), collapse = "")),
    apply(cells, 1L, function(cell) paste0("| ", paste(cell, collapse = " | "), " |")))
}

# The settings the plot shows: 5 strata and k = 5 where run, else the first.
plot_setting <- function(results) {
  strata <- if (5 %in% results$strata) 5 else min(results$strata)
  k <- if (5 %in% results$k) 5 else min(results$k)
  c(strata = strata, k = k)
}

write_markdown <- function(results, path, about) {
  wide <- wide_results(results)
  shown <- plot_setting(results)
  key <- wide[wide$strata == shown[["strata"]] & wide$k == shown[["k"]], , drop = FALSE]
  notes <- unique(results[results$status != "ok" & nzchar(results$note),
                          c("rows", "groups", "strata", "k", "tool", "status", "note")])
  lines <- c(
    "# quorvel benchmark suite", "",
    if (length(about)) c(paste0("- ", names(about), ": ", about), ""),
    "Seconds: the fastest of up to five runs of one call (as many as fit in one",
    "second) in a fresh R or Python process; the data are read before the clock",
    "starts. `balance` and `greedy` are `stratified_group_folds()` end to end on",
    "the integer vectors. `order()` is one `order()` of the group ids, the floor",
    "of any method that sorts in R; R counts instead of sorting when the ids span",
    "at most 100,000 values, so the floor drops several times at 10^5 groups.",
    "scikit-learn is `StratifiedGroupKFold(n_splits = k)`, timed over",
    "materialising the test rows of all k splits. rsample is",
    "`group_vfold_cv(v = k, strata =)` given each group's majority stratum, as it",
    "needs strata constant within a group (its default `balance = \"groups\"`,",
    "`pool = 0.1`). A peer is skipped where its CPU time predicted from the",
    "smaller settings exceeds the cap, where it ran out of time on a setting of",
    "the same size, or where it was skipped on a smaller one.", "",
    "Memory: the peak resident memory of the process during the call beyond the",
    "inputs and the result, in n-length integer vectors (4n bytes); it counts what",
    "the compiled code allocates outside R's heap too. Below about 10^5 rows it is",
    "within the noise of the page and allocator granularity. suite.csv also has",
    "R's own heap peak (gc() \"max used\"), the MB and every status.", "",
    sprintf("## Key settings (%d strata, k = %d)", shown[["strata"]], shown[["k"]]), "",
    markdown_table(key), "",
    "The same in CPU seconds (user + system, in ticks of a millisecond), which",
    "other load on a shared machine disturbs less than the wall clock:", "",
    markdown_table(key, "cpu"), "",
    "## All settings", "",
    markdown_table(wide), "")
  if (nrow(notes) > 0L) {
    lines <- c(lines, "## Runs not measured", "",
               sprintf("- %s rows, %s groups, %d strata, k = %d, %s: %s (%s)",
                       format_power(notes$rows), format_power(notes$groups),
                       notes$strata, notes$k, notes$tool, notes$status, notes$note), "")
  }
  writeLines(lines, path)
}

write_plot <- function(results, path) {
  shown <- plot_setting(results)
  chosen <- results[results$strata == shown[["strata"]] & results$k == shown[["k"]] &
                      results$status == "ok", , drop = FALSE]
  colours <- c(balance = "#1b4f9c", greedy = "#5fa2dd", order = "grey35",
               sklearn = "#d95f02", rsample = "#1b9e77")
  line_types <- c(balance = 1, greedy = 1, order = 2, sklearn = 1, rsample = 1)
  symbols <- c(balance = 19, greedy = 17, order = 4, sklearn = 15, rsample = 18)
  x_range <- range(results$rows)
  y_range <- range(pmax(chosen$seconds, 1e-6))
  x_ticks <- 10^seq(floor(log10(x_range[1])), ceiling(log10(x_range[2])))
  y_ticks <- 10^seq(floor(log10(y_range[1])), ceiling(log10(y_range[2])))
  y_labels <- format(y_ticks, scientific = FALSE, drop0trailing = TRUE)

  grDevices::png(path, width = 1600, height = 900, res = 150)
  on.exit(grDevices::dev.off())
  # Two panels above, the legend in a strip of its own below them, so that
  # it never hides a line.
  graphics::layout(matrix(c(1, 2, 3, 3), nrow = 2, byrow = TRUE), heights = c(1, 0.17))
  graphics::par(mar = c(4.5, 4.5, 3, 1), las = 1)
  for (per_group in sort(unique(results$rows_per_group))) {
    graphics::plot(NULL, xlim = x_range, ylim = range(y_ticks), log = "xy",
                   axes = FALSE, xlab = "rows", ylab = "seconds",
                   main = sprintf("groups = rows / %d", per_group))
    graphics::abline(h = y_ticks, v = x_ticks, col = "grey90")
    graphics::axis(1, at = x_ticks,
                   labels = parse(text = sprintf("10^%d", round(log10(x_ticks)))))
    graphics::axis(2, at = y_ticks, labels = y_labels, cex.axis = 0.8)
    graphics::box()
    for (tool in report_tools) {
      points <- chosen[chosen$tool == tool & chosen$rows_per_group == per_group, ]
      points <- points[order(points$rows), ]
      graphics::lines(points$rows, points$seconds, type = "o", col = colours[[tool]],
                      lty = line_types[[tool]], pch = symbols[[tool]], lwd = 2)
    }
  }
  graphics::par(mar = c(0, 0, 0, 0))
  graphics::plot.new()
  labels <- tool_labels[report_tools]
  graphics::legend("top", legend = labels, col = colours, lty = line_types, pch = symbols,
                   lwd = 2, horiz = TRUE, bty = "n", cex = 0.85,
                   text.width = 0.12)
  graphics::text(0.5, 0.3, cex = 0.75, sprintf(
    "%d strata, k = %d; a peer's line ends where it was skipped at the time cap",
    shown[["strata"]], shown[["k"]]))
}

write_suite_report <- function(results, out, about = character()) {
  write_markdown(results, file.path(out, "suite.md"), about)
  write_plot(results, file.path(out, "time_vs_rows.png"))
}

# The "- name: value" lines about the run at the top of an earlier suite.md.
read_about <- function(path) {
  if (!file.exists(path)) return(character())
  lines <- readLines(path, encoding = "UTF-8")
  header <- lines[seq_len(match("## Key settings", substr(lines, 1, 15), nomatch = 1L))]
  header <- grep("^- [^:]+: ", header, value = TRUE)
  stats::setNames(sub("^- [^:]+: ", "", header), sub("^- ([^:]+): .*", "\\1", header))
}

if (!interactive() && sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  csv <- if (length(args)) args[1] else file.path("bench", "suite", "results", "suite.csv")
  write_suite_report(utils::read.csv(csv), dirname(csv),
                     read_about(file.path(dirname(csv), "suite.md")))
}
