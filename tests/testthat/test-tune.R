# tune's fit_resamples(), tune_grid() and last_fit() on the rset and split,
# run where tune is installed (it is not among the packages CI installs).
# lubridate, which tune loads, warns where the time zone cannot be read
suppressWarnings(skip_if_not_installed("tune"))
skip_if_not_installed("parsnip")
skip_if_not_installed("workflows")
skip_if_not_installed("yardstick")
skip_if_not_installed("rpart")

test_that("tune runs on the rset in a fresh session, without set.seed() or library(quorvel)", {
  code <- paste(
    "suppressPackageStartupMessages(library(tune))",
    "data <- survival::colon[, c('id', 'status', 'age', 'nodes', 'rx')]",
    "data <- data[complete.cases(data), ]",
    "data$status <- factor(data$status)",
    "folds <- quorvel::stratified_group_vfold_cv(data, id, 3, strata = status)",
    "spec <- parsnip::decision_tree(mode = 'classification', engine = 'rpart')",
    "fitted <- fit_resamples(spec, status ~ age + nodes, folds)",
    "tunable <- parsnip::decision_tree(mode = 'classification', engine = 'rpart', cost_complexity = tune())",
    "tuned <- tune_grid(tunable, status ~ age + nodes, folds, grid = data.frame(cost_complexity = c(0.001, 0.01)))",
    "split <- quorvel::stratified_group_initial_split(data, id, 0.8, strata = status)",
    "last <- last_fit(spec, status ~ age + nodes, split)",
    "cat(nrow(collect_metrics(fitted)) > 0, nrow(collect_metrics(tuned)) > 0,",
    "    nrow(collect_metrics(last)) > 0, 'package:quorvel' %in% search(), sep = ' ')",
    sep = "\n")
  out <- rscript_output(code)
  expect_identical(out, "TRUE TRUE TRUE FALSE")
})

test_that("the folds tune fits are the rset's, and tune reads its split arguments", {
  data <- survival::colon[, c("id", "status", "age", "nodes")]
  data <- data[complete.cases(data), ]
  data$status <- factor(data$status)
  folds <- stratified_group_vfold_cv(data, id, 3, strata = status)
  if (exists(".get_split_args", asNamespace("rsample"))) {
    args <- rsample::.get_split_args(folds)
    expect_identical(args[c("group", "v", "repeats", "strata")],
                     list(group = "id", v = 3L, repeats = 1L, strata = "status"))
  }
  spec <- parsnip::decision_tree(mode = "classification", engine = "rpart")
  control <- tune::control_resamples(save_pred = TRUE)
  fitted <- tune::fit_resamples(spec, status ~ age + nodes, folds, control = control)
  predicted <- tune::collect_predictions(fitted)
  held_out <- lapply(folds$splits, rsample::complement)
  expect_setequal(predicted$.row, seq_len(nrow(data)))
  expect_identical(as.vector(tapply(predicted$.row, predicted$id, length)),
                   lengths(held_out))
})
