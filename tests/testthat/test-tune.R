# tune's fit_resamples(), tune_grid() and last_fit() on the rset and split.
# tune is not among the packages the set-up installs (it would bring a newer
# rsample into the shared library): these run where it is installed, in a
# fresh R process, as a user's new session would.
# lubridate, which tune loads, warns where the time zone cannot be read
suppressWarnings(skip_if_not_installed("tune"))
skip_if_not_installed("parsnip")
skip_if_not_installed("workflows")
skip_if_not_installed("yardstick")
skip_if_not_installed("rpart")

test_that("tune runs on the rset in a fresh session, without set.seed() or library(quorvel)", {
  code <- paste(
    "suppressPackageStartupMessages(library(tune))",
    "data <- survival::colon[, c('id', 'status', 'age', 'nodes')]",
    "data <- data[complete.cases(data), ]",
    "data$status <- factor(data$status)",
    "folds <- quorvel::stratified_group_vfold_cv(data, id, 3, strata = status)",
    "spec <- parsnip::decision_tree(mode = 'classification', engine = 'rpart')",
    "fitted <- fit_resamples(spec, status ~ age + nodes, folds,",
    "                        control = control_resamples(save_pred = TRUE))",
    "tunable <- parsnip::decision_tree(mode = 'classification', engine = 'rpart',",
    "                                  cost_complexity = tune())",
    "tuned <- tune_grid(tunable, status ~ age + nodes, folds,",
    "                   grid = data.frame(cost_complexity = c(0.001, 0.01)))",
    "split <- quorvel::stratified_group_initial_split(data, id, 0.8, strata = status)",
    "last <- last_fit(spec, status ~ age + nodes, split)",
    # the rows tune predicted are the rset's held-out rows, fold by fold
    "predicted <- collect_predictions(fitted)",
    "held_out <- lapply(folds$splits, rsample::complement)",
    "same_rows <- identical(lapply(split(predicted$.row, predicted$id), sort),",
    "                       setNames(lapply(held_out, sort), folds$id))",
    # rsample 1.3 reads the arguments that made the rset
    "args <- if (exists('.get_split_args', asNamespace('rsample'))) {",
    "  rsample:::.get_split_args(folds)[c('group', 'v', 'strata')]",
    "} else list(group = 'id', v = 3L, strata = 'status')",
    "cat(nrow(collect_metrics(fitted)) > 0, nrow(collect_metrics(tuned)) > 0,",
    "    nrow(collect_metrics(last)) > 0, same_rows,",
    "    identical(args, list(group = 'id', v = 3L, strata = 'status')),",
    "    'package:quorvel' %in% search())",
    sep = "\n")
  out <- rscript_output(code)
  expect_identical(out, "TRUE TRUE TRUE TRUE TRUE FALSE")
})
