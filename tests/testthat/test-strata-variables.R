# Several stratification variables and multi-label outcomes: each variable is
# balanced on its own, one variable gives exactly the folds of its vector.

test_that("one variable as a data frame, a list or a matrix gives the vector's folds", {
  colon <- survival::colon
  pbc <- survival::pbcseq
  cases <- list(list(s = colon$status, g = colon$id),
                list(s = factor(pbc$edema), g = pbc$id),
                list(s = as.character(colon$differ %in% 1), g = colon$id))
  for (case in cases) {
    for (method in c("balance", "greedy")) {
      for (refine in c(TRUE, FALSE)) {
        by_vector <- stratified_group_folds(case$s, case$g, 5, method, refine = refine)
        info <- paste(method, refine)
        expect_identical(stratified_group_folds(data.frame(x = case$s), case$g, 5,
                                                method, refine = refine),
                         by_vector, info = info)
        expect_identical(stratified_group_folds(list(case$s), case$g, 5, method,
                                                refine = refine),
                         by_vector, info = info)
        set.seed(5)
        repeats <- repeated_group_folds(case$s, case$g, 4, repeats = 3, method,
                                        refine = refine)
        set.seed(5)
        expect_identical(repeated_group_folds(list(y = case$s), case$g, 4, repeats = 3,
                                              method, refine = refine),
                         repeats, info = info)
      }
    }
  }
  # a label matrix of one column is that logical vector
  label <- colon$status == 1
  expect_identical(stratified_group_folds(matrix(label), colon$id, 5),
                   stratified_group_folds(label, colon$id, 5))
})

test_that("a numeric variable with many values is binned with a message, a vector never", {
  pbc <- survival::pbcseq
  expect_message(folds <- stratified_group_folds(pbc["bili"], pbc$id, 5, breaks = 3),
                 "Stratifying by `bili` in 3 bins at its quantiles")
  bins <- findInterval(pbc$bili, quantile(pbc$bili, c(1, 2) / 3, names = FALSE),
                       left.open = TRUE) + 1L
  expect_identical(folds, stratified_group_folds(bins, pbc$id, 5))
  # huge `breaks` are capped at the distinct values, quickly
  expect_message(stratified_group_folds(data.frame(x = rep(1:20 / 7, 5)), rep(1:20, 5), 2,
                                        breaks = 100),
                 "in 20 bins")
})

test_that("several variables keep groups whole and balance each variable", {
  skip_without_variable_engine()
  colon <- survival::colon
  variables <- colon[c("status", "rx", "sex", "extent", "node4")]
  for (method in c("balance", "greedy")) {
    folds <- stratified_group_folds(variables, colon$id, 5, method)
    expect_groups_whole(folds, colon$id)
    expect_setequal(unique(folds), 1:5)
    sizes <- tabulate(folds, 5)
    expect_lte(diff(range(sizes)), 0.02 * mean(sizes) + 1)
  }
})

test_that("several variables beat one joint stratum on every variable's balance", {
  skip_without_variable_engine()
  # Four binary variables of 120 groups of 1 to 3 rows: their 16 joint cells
  # hold a handful of groups each, too few to spread over the folds.
  set.seed(21)
  group <- rep(1:120, times = rep_len(c(1, 2, 3), 120))
  variables <- data.frame(a = rbinom(length(group), 1, 0.5),
                          b = rbinom(length(group), 1, 0.3),
                          c = rbinom(length(group), 1, 0.2),
                          d = rbinom(length(group), 1, 0.1))
  joint <- interaction(variables, drop = TRUE)
  for (k in c(3, 5)) {
    several <- stratified_group_folds(variables, group, k)
    one <- stratified_group_folds(joint, group, k)
    expect_groups_whole(several, group)
    # every variable at the floor that whole counts allow ...
    expect_equal(variables_criterion(several, variables),
                 variables_floor(several, variables), tolerance = 1e-12)
    # ... which the joint cells reach only by chance: never below it, and
    # at k = 5 well above it (at k = 3 the joint strata's floor happens to
    # hold every variable's)
    expect_gte(variables_criterion(one, variables),
               variables_criterion(several, variables) * (1 - 1e-12))
    if (k == 5) {
      expect_gt(variables_criterion(one, variables),
                1.25 * variables_criterion(several, variables))
    }
  }
})

test_that("a label matrix is its columns as variables; 0/1 and TRUE/FALSE alike", {
  skip_without_variable_engine()
  set.seed(8)
  labels <- matrix(runif(600) < c(0.5, 0.2, 0.05), 200, byrow = TRUE,
                   dimnames = list(NULL, c("x", "y", "z")))
  group <- rep(1:50, each = 4)
  folds <- stratified_group_folds(labels, group, 4)
  expect_identical(stratified_group_folds(labels * 1, group, 4), folds)
  expect_identical(stratified_group_folds(as.data.frame(labels), group, 4), folds)
  expect_groups_whole(folds, group)
})

test_that("the counts entry with several strata columns gives the rows' folds", {
  skip_without_variable_engine()
  colon <- survival::colon
  colon$n <- 1
  counts <- aggregate(n ~ id + status + rx + sex, data = colon, FUN = sum)
  by_row <- stratified_group_folds(colon[c("status", "rx", "sex")], colon$id, 5)
  columns <- c("status", "rx", "sex")
  for (strata in list(quote(c(status, rx, sex)), columns, quote(columns),
                      quote(c("status", rx, "sex")))) {
    folds <- eval(bquote(stratified_group_folds_counts(counts, id, .(strata), n, k = 5)))
    expect_identical(folds$fold[match(colon$id, folds$id)], by_row)
  }
  # with refinement off and greedy as well
  folds <- stratified_group_folds_counts(counts, id, c(status, rx), n, k = 4,
                                         method = "greedy", refine = FALSE)
  expect_identical(folds$fold[match(colon$id, folds$id)],
                   stratified_group_folds(colon[c("status", "rx")], colon$id, 4,
                                          "greedy", refine = FALSE))
})

test_that("per-variable cells must count each group's rows once", {
  cells <- list(a = list(group = c("p", "p", "q"), stratum = c(0, 1, 0), n = c(1, 2, 4)),
                b = list(group = c("p", "q"), stratum = c("x", "x"), n = c(3, 5)))
  err <- error_of(quorvel:::folds_of_variable_cells(
    cells, 2L, list(method = "balance", shuffle = FALSE, refine = TRUE), quote(f())))
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err),
               "Variable `b` counts 5 observations in group `q`, variable `a` 4",
               fixed = TRUE)
  # a group missing from a variable is caught the same way
  cells$b <- list(group = "p", stratum = "x", n = 3)
  expect_match(conditionMessage(error_of(quorvel:::folds_of_variable_cells(
    cells, 2L, list(method = "balance", shuffle = FALSE, refine = TRUE), quote(f())))),
    "Variable `b` counts 0 observations in group `q`", fixed = TRUE)
})

test_that("the continuous-strata warning names the variable and comes at once", {
  set.seed(2)
  # whole numbers stay classes, however many (fractional ones are binned)
  reaction <- as.double(sample(1e5, 180))
  subject <- rep(1:18, each = 10)
  seen <- NULL
  old <- options(warn = 0)
  on.exit(options(old))
  withCallingHandlers(
    stratified_group_folds(reaction, subject, k = 3),
    warning = function(w) {
      seen <<- c(seen, getOption("warn"))
      invokeRestart("muffleWarning")
    })
  # shown at once (warn = 1), not deferred to the end of the call
  expect_identical(seen, 1L)
  expect_identical(getOption("warn"), 0L)
  # an id passed as strata with the outcome as group: the warning comes too
  colon <- survival::colon
  expect_error(expect_warning(stratified_group_folds(colon$id, colon$status),
                              "`strata` has 929 distinct values", class = "quorvel_warning"),
               "`k` must be at most the number of groups (2), not 5", fixed = TRUE,
               class = "quorvel_error")
  # per variable: each looking continuous is named (the binned one is not)
  skip_without_variable_engine()
  expect_warning(
    expect_message(stratified_group_folds(list(id = as.character(colon$id),
                                                age = colon$age),
                                           colon$id, 3),
                   "Stratifying by `age`"),
    "`strata` variable `id` has 929 distinct values", class = "quorvel_warning")
})

test_that("repeated_group_folds() refuses what it can't do, with classed errors", {
  colon <- survival::colon
  s <- colon$status
  g <- colon$id
  cases <- list(
    list(quote(repeated_group_folds(s, g, shuffle = TRUE)),
         "`shuffle` is not an argument of repeated_group_folds(): every repeat after the first already places the groups in a new random order."),
    list(quote(repeated_group_folds(s, g, placement = "shuffle")),
         "`placement` is not an argument of repeated_group_folds()"),
    list(quote(repeated_group_folds(s, g, 5, 2, "balance", TRUE, 4, 1)),
         "repeated_group_folds() takes no further unnamed arguments"),
    list(quote(repeated_group_folds(s, g, refine = "no")), "`refine` must be TRUE or FALSE"),
    list(quote(repeated_group_folds(s, g, refine = NA)), "`refine` must be TRUE or FALSE, not `NA`"),
    list(quote(repeated_group_folds(s, g, k = 929)),
         "`repeats` must be 1 when `k` equals the number of groups (929)"),
    list(quote(repeated_group_folds(s, g, k = 1e9)),
         "`k` must be at most the number of groups (929), not 1000000000"),
    list(quote(repeated_group_folds(s, g, k = 1e9, repeats = 1)),
         "`k` must be at most the number of groups (929), not 1000000000"),
    list(quote(repeated_group_folds(s, g, k = 2^31)), "2147483648 is too large"),
    list(quote(repeated_group_folds(colon["status"], g, breaks = 1e8)),
         "`breaks` must be at most 1858, not 1e+08")
  )
  for (case in cases) {
    expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE, class = "quorvel_error",
                 info = deparse(case[[1L]]))
  }
  # one repeat with as many folds as groups: each group a fold; a huge k
  # does not overflow the placement
  folds <- repeated_group_folds(s, g, k = 929, repeats = 1)
  expect_identical(folds$Rep1, dense_group <- match(g, sort(unique(g))))
  expect_silent(quorvel:::repeat_placement(s + 1L, dense_group, 1e9))
  # refine = FALSE reaches every repeat
  set.seed(3)
  plain <- repeated_group_folds(s, g, k = 5, repeats = 2, refine = FALSE)
  expect_identical(plain$Rep1, stratified_group_folds(s, g, 5, refine = FALSE))
})

test_that("repeats beyond the bounds stop before the work", {
  s <- rep(0:1, 50)
  g <- rep(1:50, 2)
  err <- error_of(repeated_group_folds(s, g, k = 5, repeats = 1e9))
  expect_s3_class(err, "quorvel_too_costly")
  expect_match(conditionMessage(err), "option `quorvel.max_table_bytes`", fixed = TRUE)
  old <- options(quorvel.max_steps = 1e4)
  on.exit(options(old))
  err <- error_of(repeated_group_folds(s, g, k = 5, repeats = 1000))
  expect_s3_class(err, "quorvel_too_costly")
  expect_match(conditionMessage(err), "`repeats` = 1,000 would need about", fixed = TRUE)
})

test_that("counts above 2^53 are refused naming the column", {
  counts <- data.frame(patient = c(1, 2, 3), class = c("a", "b", "a"), size = c(2, 2^60, 1))
  expect_error(stratified_group_folds_counts(counts, patient, class, size, k = 2),
               "Column `size` (`n`) of `counts` must hold counts of at most 2^53 (9007199254740992); row 2 is",
               fixed = TRUE, class = "quorvel_error")
})

test_that("several strata columns of the counts entry are checked one by one", {
  counts <- data.frame(patient = c(1, 1, 2), a = c("x", "y", "x"), b = c(1, NA, 2),
                       n = c(2, 1, 3))
  cases <- list(
    list(quote(stratified_group_folds_counts(counts, patient, c(a, b), n)),
         "Column `b` (`strata`) is missing in 1 row of `counts`."),
    list(quote(stratified_group_folds_counts(counts, patient, c(a, klass), n)),
         "Column `klass` (`strata`) not found in `counts`."),
    list(quote(stratified_group_folds_counts(counts, patient, c("a", "klass"), n)),
         "Column `klass` (`strata`) not found in `counts`."),
    list(quote(stratified_group_folds_counts(counts, patient, c(), n)),
         "`strata` must name at least one column of `counts`."),
    list(quote(stratified_group_folds_counts(counts, patient, 1:2, n)),
         "`strata` must name columns (bare names or strings), not an integer vector of length 2.")
  )
  for (case in cases) {
    expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE, class = "quorvel_error",
                 info = deparse(case[[1L]]))
  }
})
