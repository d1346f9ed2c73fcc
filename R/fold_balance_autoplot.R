# autoplot() of fold_balance() reports, for ggplot2 (in Suggests: the
# methods are registered only when it is there). They draw what plot() draws.

#' Plot a fold balance report with ggplot2
#'
#' The ggplot2 version of [plot.fold_balance()]: per stratification variable
#' a panel, titled with the variable's criterion and floor, and per fold and
#' stratum a bar of the fold's share of the stratum minus the even share
#' (one over the number of folds; for the two sides of a split, the side's
#' share of all observations), in percentage points, over a grey box of the
#' range that whole counts allow, as the caption says. A bar that ends
#' inside its box is as even as whole counts can be. Each panel has its own
#' legend of its strata, so that strata of different variables (the `0` and
#' `1` of two binary variables, say) are never taken for one another. For
#' a `"fold_balance_list"` (one report per repeat), a point per repeat: its
#' criterion, over a dashed line at the floor. Needs ggplot2.
#'
#' @param object A `"fold_balance"` or `"fold_balance_list"` object from
#'   [fold_balance()].
#' @param ... Not used.
#' @return A ggplot object.
#' @exportS3Method ggplot2::autoplot
#' @examplesIf requireNamespace("ggplot2", quietly = TRUE)
#' colon <- survival::colon
#' folds <- stratified_group_folds(colon$status, colon$id, k = 5)
#' ggplot2::autoplot(fold_balance(folds, colon[c("status", "sex", "rx")]))
#'
#' # repeats: the criterion of each
#' set.seed(1)
#' repeats <- repeated_group_folds(colon$status, colon$id, k = 5, repeats = 5)
#' ggplot2::autoplot(fold_balance(repeats, colon$status))
autoplot.fold_balance <- function(object, ...) {
  require_package("ggplot2", sys.call())
  bars <- deviation_bars(object)
  several <- length(object$variables) > 1L
  sides <- !is.null(object$target)
  dodge <- ggplot2::position_dodge(width = 0.9)
  plot <- ggplot2::ggplot(bars, ggplot2::aes(x = fold, group = slot)) +
    ggplot2::geom_tile(ggplot2::aes(y = (low + high) / 2, height = high - low),
                       position = dodge, width = 0.9, fill = "grey85") +
    ggplot2::geom_hline(yintercept = 0, colour = "grey40") +
    ggplot2::geom_col(ggplot2::aes(y = deviation, fill = colour),
                      position = dodge, width = 0.6) +
    # The end of each bar, so that a share right at the even share shows too.
    ggplot2::geom_errorbar(ggplot2::aes(ymin = deviation, ymax = deviation,
                                        colour = colour),
                           position = dodge, width = 0.6) +
    # At most two panels side by side: each needs room for its title and
    # its legend.
    ggplot2::facet_wrap(~ panel, scales = "free_y",
                        ncol = min(2L, length(object$variables))) +
    ggplot2::labs(x = if (sides) "side" else "fold", y = deviation_label(sides),
                  caption = paste0("Grey boxes: the range of shares that whole counts allow;\n",
                                   "a bar that ends inside its box is as even as whole counts can be."))
  if (!several) {
    # One panel: ggplot2's own legend, named by stratum.
    key <- unique(bars[c("stratum", "colour")])
    values <- stats::setNames(key$colour, key$colour)
    return(plot +
             ggplot2::scale_fill_manual(values = values, breaks = key$colour,
                                        labels = as.character(key$stratum),
                                        name = "stratum") +
             ggplot2::scale_colour_manual(values = values, guide = "none"))
  }
  # Several: a legend beside each panel, in the space between the panels.
  keys <- unique(bars[c("panel", "stratum", "colour")])
  width <- grid::unit(0.8, "strwidth", longest_text(as.character(keys$stratum))) +
    grid::unit(30, "pt")
  plot +
    ggplot2::scale_fill_identity() +
    ggplot2::scale_colour_identity() +
    ggplot2::layer(data = keys, mapping = ggplot2::aes(label = stratum, fill = colour),
                   geom = panel_key_geom(), stat = "identity", position = "identity",
                   inherit.aes = FALSE, show.legend = FALSE) +
    ggplot2::coord_cartesian(clip = "off") +
    ggplot2::theme(panel.spacing.x = width,
                   plot.margin = ggplot2::margin(5.5, 5.5, 5.5, 5.5) +
                     grid::unit.c(grid::unit(0, "pt"), width, grid::unit(0, "pt"),
                                  grid::unit(0, "pt")))
}

#' @rdname autoplot.fold_balance
#' @exportS3Method ggplot2::autoplot
autoplot.fold_balance_list <- function(object, ...) {
  require_package("ggplot2", sys.call())
  floor <- object[[1L]]$floor
  points <- data.frame(rep = factor(names(object), levels = names(object)),
                       criterion = vapply(object, `[[`, numeric(1), "criterion"))
  ggplot2::ggplot(points, ggplot2::aes(x = rep, y = criterion)) +
    ggplot2::geom_hline(yintercept = floor, linetype = "dashed", colour = "grey40") +
    ggplot2::geom_point(size = 2) +
    ggplot2::expand_limits(y = 0) +
    ggplot2::scale_y_continuous(labels = function(y) {
      format(y, scientific = FALSE, drop0trailing = TRUE, trim = TRUE)
    }) +
    ggplot2::labs(x = "repeat", y = "criterion (mean sd of stratum shares)",
                  caption = sprintf("Dashed: the floor, %s, the lowest criterion whole counts allow.",
                                    format_measure(floor)))
}

# One row per variable, fold and stratum: the bar (share minus the even
# share, in percentage points), the grey box (low, high), the stratum's
# colour within its variable, and the panel's title with the variable's
# criterion and floor.
deviation_bars <- function(object) {
  long <- as.data.frame(object)
  sizes <- if (!is.null(object$target)) object$per_fold$observations
  long$deviation <- 100 * (long$share - fold_targets(object)[as.integer(long$fold)])
  # Bands are strata x folds, as.data.frame() has the strata within the
  # folds: the same order.
  bands <- lapply(object$variables, function(v) {
    whole_count_band(colSums(v$counts), nlevels(long$fold), sizes)
  })
  long$low <- unlist(lapply(bands, function(b) as.vector(b$low)), use.names = FALSE)
  long$high <- unlist(lapply(bands, function(b) as.vector(b$high)), use.names = FALSE)
  colours <- lapply(object$variables, function(v) stratum_colours(ncol(v$counts)))
  long$colour <- unlist(lapply(names(object$variables), function(name) {
    rep(colours[[name]], times = nlevels(long$fold))
  }), use.names = FALSE)
  titles <- vapply(names(object$variables), function(name) {
    v <- object$variables[[name]]
    sprintf("%s\ncriterion %s, floor %s", name, format_measure(v$criterion),
            format_measure(v$floor))
  }, character(1))
  long$panel <- factor(titles[as.integer(long$variable)], levels = unname(titles))
  # Each variable's strata in the order of the report, side by side in a
  # fold; strata of different variables are never one group.
  slot <- paste(as.integer(long$variable), long$stratum)
  long$slot <- match(slot, unique(slot))
  long
}

longest_text <- function(text) text[which.max(nchar(text, type = "width"))]

# A geom that draws, right of each panel, a key of the strata in its data:
# a box of the stratum's fill and its name, a line each from the panel's
# top. Drawn outside the panel, so the plot turns clipping off and leaves
# room between the panels.
panel_key_geom <- function() {
  ggplot2::ggproto("GeomQuorvelPanelKey", ggplot2::Geom,
    required_aes = c("label", "fill"),
    draw_key = ggplot2::draw_key_blank,
    draw_panel = function(data, panel_params, coord) {
      # Absolute units: "lines" would differ between the boxes and the
      # smaller text.
      step <- grid::unit(14, "pt")
      y <- grid::unit(1, "npc") - step * (seq_len(nrow(data)) - 0.5)
      x <- grid::unit(1, "npc") + grid::unit(7, "pt")
      size <- grid::unit(10, "pt")
      grid::gTree(children = grid::gList(
        grid::rectGrob(x, y, width = size, height = size, just = c("left", "centre"),
                       gp = grid::gpar(fill = data$fill, col = NA)),
        grid::textGrob(data$label, x + grid::unit(15, "pt"), y,
                       just = c("left", "centre"),
                       gp = grid::gpar(fontsize = 8.8, col = "grey20"))))
    })
}

utils::globalVariables(c("fold", "stratum", "low", "high", "deviation", "colour",
                         "panel", "rep", "criterion", "slot"))
