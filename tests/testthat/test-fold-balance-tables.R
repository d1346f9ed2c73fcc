# The plot and the tables of a fold_balance() report: as.data.frame(),
# tidy(), glance() and autoplot().

balance_fixture <- function() {
  colon <- survival::colon
  folds <- stratified_group_folds(colon$status, colon$id, k = 10)
  fold_balance(folds, colon[c("status", "sex", "rx")], colon$id)
}

test_that("as.data.frame() gives one row per variable, fold and stratum", {
  b <- balance_fixture()
  long <- as.data.frame(b)
  expect_identical(names(long), c("variable", "fold", "stratum", "count", "share"))
  expect_identical(nrow(long), 10L * (2L + 2L + 3L))
  expect_identical(levels(long$variable), c("status", "sex", "rx"))
  expect_identical(levels(long$fold), as.character(1:10))
  for (name in levels(long$variable)) {
    part <- long[long$variable == name, ]
    table <- b$variables[[name]]
    expect_identical(part$count, as.vector(t(table$counts)))
    expect_identical(part$share, as.vector(t(table$shares)))
    expect_equal(as.vector(tapply(part$share, part$stratum, sum)), rep(1, ncol(table$counts)))
  }
  first <- long[1, ]
  expect_identical(b$variables[[first$variable]]$counts[first$fold, first$stratum], first$count)
})

test_that("tidy() and glance() give tibbles, with a `rep` column for repeats", {
  skip_if_not_installed("generics")
  skip_if_not_installed("tibble")
  b <- balance_fixture()
  expect_s3_class(generics::tidy(b), "tbl_df")
  expect_identical(as.data.frame(generics::tidy(b)), as.data.frame(b))
  g <- generics::glance(b)
  expect_identical(nrow(g), 1L)
  expect_identical(g$criterion, b$criterion)
  expect_identical(g$groups, 929L)
  expect_identical(g$variables, 3L)

  colon <- survival::colon
  set.seed(1)
  repeats <- fold_balance(repeated_group_folds(colon$status, colon$id, k = 5, repeats = 2),
                          colon$status)
  long <- generics::tidy(repeats)
  # `rep`, not the reserved word `repeat`: usable without backticks
  expect_identical(names(long)[1:2], c("rep", "variable"))
  expect_identical(names(generics::glance(repeats))[1], "rep")
  expect_identical(nrow(long), 2L * 5L * 2L)
  expect_identical(as.data.frame(subset(long, rep == "Rep2", -rep)),
                   as.data.frame(repeats$Rep2))
  expect_identical(generics::glance(repeats)$criterion,
                   c(repeats$Rep1$criterion, repeats$Rep2$criterion))
  expect_true(is.na(generics::glance(repeats)$groups[1]))
})

test_that("the grey boxes of the plot hold the most even split of whole counts", {
  cases <- list(list(totals = c(938, 920, 7), k = 10, sizes = NULL),
                list(totals = c(3, 5, 1), k = 2, sizes = c(6, 2)),
                list(totals = c(10, 9), k = 3, sizes = c(4, 4, 11)))
  for (case in cases) {
    band <- whole_count_band(case$totals, case$k, case$sizes)
    target <- if (is.null(case$sizes)) rep(1 / case$k, case$k) else case$sizes / sum(case$sizes)
    exact <- outer(case$totals, target)
    for (j in seq_along(case$totals)) {
      # the floor and the ceiling of each exact part, as deviations of shares
      expect_equal(band$low[j, ], 100 * (floor(exact[j, ] + 1e-9) / case$totals[j] - target))
      expect_equal(band$high[j, ], 100 * (ceiling(exact[j, ] - 1e-9) / case$totals[j] - target))
    }
  }
})

test_that("plot draws a panel per variable, and the sides of a split", {
  b <- balance_fixture()
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  mfrow <- graphics::par("mfrow")
  expect_identical(withVisible(plot(b))$visible, FALSE)
  expect_identical(graphics::par("mfrow"), mfrow)
  expect_identical(plot(b, variables = "rx", col = "grey20", las = 2), b)
  expect_identical(plot(b, variables = 1:2, legend = FALSE, main = "k = 10"), b)
  colon <- survival::colon
  repeats <- fold_balance(repeated_group_folds(colon$status, colon$id, k = 5, repeats = 2),
                          colon$status)
  expect_identical(plot(repeats), repeats)
  err <- tryCatch(plot(b, variables = "nope"), error = identity)
  expect_s3_class(err, "quorvel_error")
  data <- data.frame(s = c("a", "a", "a", "b", "b", "b", "b", "b"), g = 1:8)
  skip_if_not_installed("rsample")
  split <- rsample::make_splits(list(analysis = 1:6, assessment = 7:8), data = data)
  expect_silent(plot(fold_balance(split, "s", "g")))
})

test_that("plot() of several variables draws on ordinary device sizes", {
  colon <- survival::colon
  folds <- stratified_group_folds(colon$status, colon$id, k = 5)
  b <- fold_balance(folds, colon[c("status", "sex", "rx")])
  # width x height in inches: the default of knitr and pkgdown (7 x 4.33), a
  # small window, a tall page, a short strip
  sizes <- list(c(7, 7 / 1.618), c(5, 3.5), c(4, 7), c(9, 3))
  for (size in sizes) {
    grDevices::pdf(NULL, width = size[1], height = size[2])
    expect_silent(plot(b))
    # the last panel keeps a plot region of about 40% of its figure or more
    expect_gte(min(graphics::par("pin") / graphics::par("fin")), 1 / 3)
    grDevices::dev.off()
  }
  expect_equal(panel_layout(3, c(7, 7 / 1.618)), c(2, 2))
  expect_equal(panel_layout(3, c(4, 7)), c(3, 1))
  expect_equal(panel_layout(2, c(9, 3)), c(1, 2))
})

test_that("the y label of plot() shrinks where the panel is too short for it", {
  grDevices::pdf(NULL, width = 8, height = 2.5)
  on.exit(grDevices::dev.off())
  graphics::plot.new()
  text <- deviation_label(sides = TRUE)
  scale <- fitted_y_label(text)
  expect_lt(scale, 1)
  available <- graphics::par("pin")[2] + 2 * min(graphics::par("mai")[c(1, 3)])
  expect_lte(graphics::strwidth(text, units = "inches", cex = scale), available)
  graphics::par(mfrow = c(1, 1))
  grDevices::pdf(NULL, width = 7, height = 7)
  graphics::plot.new()
  expect_identical(fitted_y_label(text), 1)
  grDevices::dev.off()
})

test_that("autoplot() gives each variable a panel with its own legend, criterion and floor", {
  skip_if_not_installed("ggplot2")
  b <- balance_fixture()
  p <- ggplot2::autoplot(b)
  expect_s3_class(p, "ggplot")
  built <- ggplot2::ggplot_build(p)
  expect_identical(nrow(built$layout$layout), 3L)
  # the bars: share minus 1 / k, in percentage points
  bars <- built$data[[3]]
  expect_equal(sort(bars$y), sort(100 * (as.data.frame(b)$share - 0.1)))
  # panel titles: the variable, its criterion and floor
  titles <- levels(built$layout$layout$panel)
  for (name in names(b$variables)) {
    expect_true(any(titles == sprintf("%s\ncriterion %s, floor %s", name,
                                      format_measure(b$variables[[name]]$criterion),
                                      format_measure(b$variables[[name]]$floor))),
                info = name)
  }
  expect_match(p$labels$caption, "Grey boxes: the range of shares that whole counts allow")
  # no shared legend; each panel's key holds its own strata, in the colours
  # of its bars, distinct within the panel
  expect_identical(built$plot$scales$get_scales("fill")$guide, "none")
  keys <- built$data[[5]]
  expect_identical(nrow(keys), 2L + 2L + 3L)
  for (panel in unique(keys$PANEL)) {
    key <- keys[keys$PANEL == panel, ]
    name <- sub("\n.*", "", titles[as.integer(panel)])
    expect_identical(as.character(key$label), colnames(b$variables[[name]]$counts))
    expect_false(anyDuplicated(key$fill) > 0)
    expect_setequal(bars$fill[bars$PANEL == panel], key$fill)
  }
  # it draws
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(print(p))
})

test_that("autoplot() of one vector names its panel after it; of repeats, their criteria", {
  skip_if_not_installed("ggplot2")
  colon <- survival::colon
  folds <- stratified_group_folds(colon$status, colon$id, k = 5)
  p <- ggplot2::autoplot(fold_balance(folds, colon$status))
  built <- ggplot2::ggplot_build(p)
  expect_match(levels(built$layout$layout$panel), "^colon\\$status\n")
  # one panel: ggplot2's own legend, titled and labelled by stratum
  fill <- built$plot$scales$get_scales("fill")
  expect_identical(fill$name, "stratum")
  expect_identical(fill$get_labels(), c("0", "1"))

  set.seed(1)
  repeats <- fold_balance(repeated_group_folds(colon$status, colon$id, k = 5, repeats = 3),
                          colon$status)
  p <- ggplot2::autoplot(repeats)
  built <- ggplot2::ggplot_build(p)
  points <- built$data[[2]]
  expect_identical(points$y, unname(vapply(repeats, `[[`, 0, "criterion")))
  expect_identical(built$data[[1]]$yintercept, repeats$Rep1$floor)
  expect_identical(levels(p$data$rep), c("Rep1", "Rep2", "Rep3"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(print(p))
})
