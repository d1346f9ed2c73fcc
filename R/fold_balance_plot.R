#' Plot how far each fold strays from an even share of each stratum
#'
#' Draws, in base graphics, one panel per stratification variable. In each,
#' a bar per stratum and fold shows the fold's share of the stratum minus the
#' even share, one over the number of folds, in percentage points: a
#' perfectly even split draws no bars. The grey box behind each bar is the
#' range that whole counts allow (the stratum's total split over the folds in
#' counts differing by at most one, as for the floor of [fold_balance()]): a
#' bar that ends inside its box is as even as whole counts can be. The
#' criterion and the floor are written above each panel, and the legend
#' stands in the right margin, clear of the bars. Several panels are laid
#' out to suit the device's shape (side by side or in a grid on a wide
#' device), and margins and text shrink where a panel is small, so that the
#' plot draws on ordinary device sizes; the y axis label is drawn smaller
#' where a panel is too short to hold it. For the two sides of a
#' split (from an rsplit), the even share of a side is its share of all
#' observations.
#'
#' @param x A `"fold_balance"` object from [fold_balance()].
#' @param col Colours of the strata, recycled over each variable's strata.
#' @param legend Whether to draw a legend of the strata.
#' @param variables Which stratification variables to draw (names or
#'   positions in `x$variables`); all by default, one panel each.
#' @param ... Further arguments passed to [graphics::barplot()], which sets
#'   up each panel (`main`, `las`, `cex.names`, ...).
#' @return `x`, invisibly.
#' @export
#' @examples
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' plot(fold_balance(folds, colon$status))
#'
#' # one panel per variable
#' plot(fold_balance(folds, colon[c("status", "sex", "rx")]))
plot.fold_balance <- function(x, col = NULL, legend = TRUE, variables = NULL, ...) {
  shown <- x$variables
  if (!is.null(variables)) shown <- shown[variables]
  if (length(shown) == 0L || anyNA(names(shown))) {
    abort_argument("`variables` must pick stratification variables of `x` by name or position.",
                   sys.call())
  }
  several <- length(shown) > 1L
  old <- graphics::par("mar", "mfrow", "cex")
  on.exit(graphics::par(old))
  if (several) graphics::par(mfrow = panel_layout(length(shown), graphics::par("din")))
  sizes <- if (!is.null(x$target)) x$per_fold$observations
  # Panels of several share the device: no more margin than their labels use.
  mar <- if (several) pmin(old$mar, c(4.1, 4.1, 4.1, 0.6)) else old$mar
  for (name in names(shown)) {
    balance_panel(shown[[name]], if (several) name else NULL, sizes, col, legend,
                  mar, ...)
  }
  invisible(x)
}

# Rows and columns for n panels on a device of the given size (inches): the
# layout whose smallest panel, measured against a panel of 3.5 x 2.5 inches
# (bars, axes and legend at full size), is the largest. A wide device gets
# panels side by side or in a grid rather than a stack of thin strips.
panel_layout <- function(n, device) {
  rows <- seq_len(n)
  cols <- ceiling(n / rows)
  fit <- pmin(device[1L] / cols / 3.5, device[2L] / rows / 2.5)
  best <- which(fit == max(fit))[1L]
  c(rows[best], cols[best])
}

# Sets the margins of the next panel: `mar` (lines) plus room for the legend
# on the right. Where they would leave the plot less than 40% of the figure
# (a small device, a panel of several), margins and text shrink together,
# so that the panel still draws and its labels still fit.
fit_panel_margins <- function(mar, legend_text) {
  mai <- mar * graphics::par("csi") * graphics::par("mex")
  if (!is.null(legend_text)) mai[4L] <- mai[4L] + legend_width(legend_text)
  figure <- graphics::par("fin")
  scale <- min(1, 0.6 * figure[2L] / sum(mai[c(1L, 3L)]),
               0.6 * figure[1L] / sum(mai[c(2L, 4L)]))
  graphics::par(cex = graphics::par("cex") * scale, mai = mai * scale)
  invisible(scale)
}

# One variable's panel: bars of share minus 1 / k (minus each side's share
# of the observations, given their sizes) over boxes of the range whole
# counts allow.
balance_panel <- function(variable, title, sizes, col, legend, mar, ...) {
  shares <- t(variable$shares)
  n_strata <- nrow(shares)
  n_folds <- ncol(shares)
  if (is.null(col)) col <- stratum_colours(n_strata)
  col <- rep_len(col, n_strata)
  target <- if (is.null(sizes)) 1 / n_folds else rep(sizes / sum(sizes), each = n_strata)
  points <- 100 * (shares - target)
  band <- whole_count_band(colSums(variable$counts), n_folds, sizes)
  limits <- range(0, points, band, na.rm = TRUE)
  if (diff(limits) == 0) limits <- c(-1, 1) * 0.01
  limits <- limits + c(-1, 1) * 0.06 * diff(limits)

  labels <- rownames(shares)
  band_label <- "whole counts allow"
  fit_panel_margins(mar, if (legend) c(labels, band_label, "stratum"))
  args <- list(height = points, beside = TRUE, col = NA, border = NA,
               ylim = limits, xlab = if (is.null(sizes)) "fold" else "side",
               names.arg = colnames(shares))
  dots <- list(...)
  if (!is.null(title) && is.null(dots$main)) args$main <- title
  mids <- do.call(graphics::barplot, utils::modifyList(args, dots))
  mids <- matrix(mids, n_strata, n_folds)
  if (is.null(dots$ylab)) fitted_y_label(deviation_label(!is.null(sizes)))

  band_col <- "grey85"
  graphics::rect(mids - 0.45, band$low, mids + 0.45, band$high,
                 col = band_col, border = NA)
  graphics::abline(h = 0, col = "grey40")
  graphics::rect(mids - 0.3, 0, mids + 0.3, points, col = col, border = NA)
  # The end of each bar, so that a share right at the even share shows too.
  graphics::segments(mids - 0.3, points, mids + 0.3, points, col = col, lwd = 2,
                     lend = "butt")
  measures <- sprintf("criterion %s, floor %s", format_measure(variable$criterion),
                      format_measure(variable$floor))
  graphics::mtext(measures, side = 3, line = 0.2, cex = fitted_cex(measures, 0.8))
  if (legend) {
    usr <- graphics::par("usr")
    graphics::legend(x = usr[2L] + 0.02 * diff(usr[1:2]), y = usr[4L],
                     legend = c(labels, band_label), fill = c(col, band_col),
                     border = NA, title = "stratum", bty = "n", xpd = NA,
                     title.adj = 0)
  }
}

# A criterion or floor for a plot: three significant digits, not in
# scientific notation (0.0003, not 3e-04).
format_measure <- function(x) format(signif(x, 3), scientific = FALSE, drop0trailing = TRUE)

# The distinct colours of a variable's strata, the same in plot() and
# autoplot().
stratum_colours <- function(n) grDevices::hcl.colors(max(n, 2L), "Set 2")[seq_len(n)]

# What the bars show, for the y axis.
deviation_label <- function(sides) {
  if (sides) "share minus the side's share (percentage points)" else "share minus 1/k (percentage points)"
}

# The y axis label, made smaller where the panel is too short for it: it is
# centred on the plot region and must stay within the figure, or the device
# clips its ends (a short device, a panel of several).
fitted_y_label <- function(text) {
  size <- graphics::par("cex") * graphics::par("cex.lab")
  needed <- graphics::strwidth(text, units = "inches", cex = size)
  available <- graphics::par("pin")[2L] + 2 * min(graphics::par("mai")[c(1L, 3L)])
  # 0.8: room for a device whose font runs wider than the metrics measured
  # (a plot recorded on pdf() and replayed on a png device).
  scale <- min(1, 0.8 * available / needed)
  graphics::title(ylab = text, cex.lab = graphics::par("cex.lab") * scale)
  invisible(scale)
}

# The text size for mtext(), at most `cex`, at which a line centred on the
# plot region stays within the figure, with a margin for devices whose
# fonts run wider than their metrics. mtext()'s `cex` is absolute, while
# strwidth() multiplies its `cex` by par("cex").
fitted_cex <- function(text, cex) {
  needed <- graphics::strwidth(text, units = "inches", cex = cex / graphics::par("cex"))
  available <- graphics::par("pin")[1L] + 2 * min(graphics::par("mai")[c(2L, 4L)])
  cex * min(1, 0.75 * available / needed)
}

# The low and high ends of the shares minus the even share (1 / k, or each
# side's share of the observations given their sizes) that whole counts
# allow: each the floor or the ceiling of the stratum's exact part. Matrices
# strata x folds, in percentage points; integer arithmetic, so that an exact
# part is never taken for a fraction.
whole_count_band <- function(totals, n_folds, sizes = NULL) {
  n_strata <- length(totals)
  if (is.null(sizes)) {
    exact <- matrix(as.double(totals), n_strata, n_folds)
    n <- n_folds
    target <- 1 / n_folds
  } else {
    exact <- outer(as.double(totals), as.double(sizes))
    n <- sum(sizes)
    target <- rep(sizes / n, each = n_strata)
  }
  low <- exact %/% n
  high <- low + (exact %% n > 0)
  list(low = 100 * (low / totals - target), high = 100 * (high / totals - target))
}

# Inches of right margin the legend needs: its widest text and a fill box,
# with room for a font wider than the one measured.
legend_width <- function(text) {
  char <- graphics::par("cin")[1L] * graphics::par("cex")
  1.15 * max(graphics::strwidth(text, units = "inches")) + 3 * char
}

#' @rdname plot.fold_balance
#' @description For a `"fold_balance_list"` (one report per repeat), one
#'   point per repeat: its criterion, over a dashed line at the floor.
#' @export
plot.fold_balance_list <- function(x, ...) {
  criterion <- vapply(x, `[[`, numeric(1), "criterion")
  floor <- x[[1L]]$floor
  args <- list(x = seq_along(x), y = criterion, pch = 19, xaxt = "n",
               ylim = c(0, max(criterion, floor) * 1.1), xlab = "repeat",
               ylab = "criterion (mean sd of stratum shares)")
  do.call(graphics::plot, utils::modifyList(args, list(...)))
  graphics::axis(1, at = seq_along(x), labels = names(x))
  graphics::abline(h = floor, lty = 2, col = "grey40")
  graphics::mtext(sprintf("dashed: the floor, %s", format_measure(floor)),
                  side = 3, line = 0.2, cex = 0.8)
  invisible(x)
}
