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
#' stands in the right margin, clear of the bars. The y axis label is drawn
#' smaller where a panel is too short to hold it. For the two sides of a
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
  old <- graphics::par("mai", "mfrow")
  on.exit(graphics::par(old))
  if (several) graphics::par(mfrow = grDevices::n2mfrow(length(shown)))
  sizes <- if (!is.null(x$target)) x$per_fold$observations
  for (name in names(shown)) {
    balance_panel(shown[[name]], if (several) name else NULL, sizes, col, legend,
                  old$mai, ...)
  }
  invisible(x)
}

# One variable's panel: bars of share minus 1 / k (minus each side's share
# of the observations, given their sizes) over boxes of the range whole
# counts allow.
balance_panel <- function(variable, title, sizes, col, legend, mai, ...) {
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
  if (legend) {
    graphics::par(mai = mai + c(0, 0, 0, legend_width(c(labels, band_label, "stratum"))))
  }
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
  graphics::mtext(sprintf("criterion %s, floor %s",
                          format_measure(variable$criterion),
                          format_measure(variable$floor)),
                  side = 3, line = 0.2, cex = 0.8)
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
  scale <- min(1, 0.9 * available / needed)
  graphics::title(ylab = text, cex.lab = graphics::par("cex.lab") * scale)
  invisible(scale)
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

# Inches of right margin the legend needs: its widest text and a fill box.
legend_width <- function(text) {
  char <- graphics::par("cin")[1L] * graphics::par("cex")
  max(graphics::strwidth(text, units = "inches")) + 3 * char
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
