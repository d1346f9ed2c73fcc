# Work and memory far beyond a sensible run stop before anything is allocated,
# with a classed error that names the cause and the remedy.

test_that("cost beyond the bounds is refused with the cause and the remedy", {
  many <- list(strata = seq_len(2e5), group = rep(1:1e5, 2))
  cases <- list(
    list(args = list(many$strata, many$group, k = 10),
         pattern = "strata look continuous"),
    list(args = list(rep(1:2, 5e4), rep(1:5e4, 2), k = 40000),
         pattern = "use fewer folds, or method = \"greedy\""),
    list(args = list(rep(1:2, 5e4), rep(1:5e4, 2), k = 40000, method = "greedy",
                     .steps = 1e6),
         pattern = "option `quorvel.max_steps`"))
  for (case in cases) {
    steps <- if (is.null(case$args$.steps)) 5e10 else case$args$.steps
    case$args$.steps <- NULL
    old <- options(quorvel.max_steps = steps)
    err <- tryCatch(suppressWarnings(do.call(stratified_group_folds, case$args)),
                    error = identity)
    options(old)
    expect_s3_class(err, "quorvel_too_costly")
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE)
    expect_match(conditionMessage(err), "Set the option to Inf to go ahead anyway",
                 fixed = TRUE)
  }
})

test_that("the table bound refuses a huge strata x folds table", {
  old <- options(quorvel.max_table_bytes = 1e4)
  on.exit(options(old))
  expect_error(stratified_group_folds(rep(1:50, 8), rep(1:200, 2), k = 10),
               "option `quorvel.max_table_bytes`", class = "quorvel_too_costly")
  options(quorvel.max_table_bytes = Inf)
  expect_length(stratified_group_folds(rep(1:50, 8), rep(1:200, 2), k = 10), 400)
})

test_that("strata that look continuous give a warning", {
  set.seed(2)
  # whole numbers stay classes, however many (fractional ones are binned)
  reaction <- as.double(sample(1e5, 180))
  subject <- rep(1:18, each = 10)
  expect_warning(stratified_group_folds(reaction, subject, k = 3),
                 "`strata` has 180 distinct values among 180 observations",
                 class = "quorvel_warning")
  expect_silent(stratified_group_folds(rep(1:3, 60), subject, k = 3))
})

test_that("a bound that is not a positive number is an error naming the option", {
  old <- options(quorvel.max_steps = "many")
  on.exit(options(old))
  expect_error(stratified_group_folds(1:4, 1:4, 2),
               "option `quorvel.max_steps` must be a single positive number")
})

test_that("fold_balance() refuses a folds x strata table beyond the bounds", {
  err <- tryCatch(fold_balance(1:5e4, 1:5e4), error = identity)
  expect_s3_class(err, "quorvel_too_costly")
  expect_match(conditionMessage(err), "more cells than an R vector of counts can index",
               fixed = TRUE)
  old <- options(quorvel.max_table_bytes = 1000)
  on.exit(options(old))
  expect_error(fold_balance(rep(1:10, 2), rep(1:10, each = 2)),
               "option `quorvel.max_table_bytes`", class = "quorvel_too_costly")
})
