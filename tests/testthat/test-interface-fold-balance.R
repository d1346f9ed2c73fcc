# fold_balance(): counts, shares, the balance criterion and fold sizes.
test_that("counts, shares and criterion are those of a hand-made assignment", {
  folds <- c(1, 1, 1, 2, 2, 3, 3, 3)
  strata <- c("a", "a", "b", "a", "b", "a", "b", "b")
  group <- c(1, 1, 2, 3, 3, 4, 5, 5)
  b <- fold_balance(folds, strata, group)
  expect_s3_class(b, "fold_balance")
  expect_equal(unname(b$counts), matrix(c(2, 1, 1, 1, 1, 2), 3, 2))
  expect_identical(dimnames(b$counts), list(fold = c("1", "2", "3"), stratum = c("a", "b")))
  expect_equal(unname(b$shares), matrix(c(2, 1, 1, 1, 1, 2) / 4, 3, 2))
  share_sd <- sd(c(2, 1, 1) / 4)
  expect_equal(unname(b$stratum_sd), c(share_sd, share_sd))
  expect_equal(b$criterion, share_sd)
  expect_identical(b$per_fold$observations, c(3, 2, 3))
  expect_identical(b$per_fold$groups, c(2L, 1L, 2L))
  expect_identical(names(b$per_fold), c("fold", "observations", "groups", "a", "b"))
  expect_equal(b$size_range, c(2, 3))
  expect_equal(b$size_spread, 1 / (8 / 3))
  # without groups there is no group count
  expect_true(all(is.na(fold_balance(folds, strata)$per_fold$groups)))
})

test_that("empty folds count, and factor levels name the folds", {
  b <- fold_balance(c(1, 3, 3, 1), c(0, 0, 1, 1))
  expect_identical(rownames(b$counts), c("1", "2", "3"))
  expect_equal(b$per_fold$observations, c(2, 0, 2))
  f <- factor(c("x", "x", "z", "z"), levels = c("x", "y", "z"))
  expect_identical(rownames(fold_balance(f, c(0, 1, 0, 1))$counts), c("x", "y", "z"))
  expect_equal(fold_balance(f, c(0, 1, 0, 1))$stratum_sd,
               c(`0` = sd(c(0.5, 0, 0.5)), `1` = sd(c(0.5, 0, 0.5))))
  # a single fold has no spread
  expect_equal(fold_balance(c(1, 1), c("a", "b"))$criterion, 0)
})

test_that("a group split across folds is an error that names it", {
  err <- tryCatch(fold_balance(c(1, 2, 1, 2, 2), c(0, 1, 0, 1, 0),
                               c("p", "p", "q", "r", "r")),
                  error = identity)
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err), "1 group is split across folds", fixed = TRUE)
  expect_match(conditionMessage(err), ": p.", fixed = TRUE)
  many <- tryCatch(fold_balance(rep(1:2, 7), rep(0, 14), rep(1:7, each = 2)), error = identity)
  expect_match(conditionMessage(many), "7 groups are split across folds (every group must stay in one fold): 1, 2, 3, 4, 5, ...",
               fixed = TRUE)
})

test_that("print shows the table of observations per stratum and fold", {
  colon <- survival::colon
  folds <- stratified_group_folds(colon$status, colon$id, k = 5)
  b <- fold_balance(folds, colon$status, colon$id)
  out <- capture.output(printed <- print(b))
  expect_identical(printed, b)
  expect_identical(out[1], "Fold balance: 5 folds, 1858 observations in 929 groups, 2 strata")
  expect_true("Observations per stratum and fold:" %in% out)
  header <- grep("^fold +0 +1 +total +groups$", out)
  expect_length(header, 1)
  first_row <- strsplit(trimws(out[header + 1]), " +")[[1]]
  expect_identical(as.integer(first_row),
                   unname(c(1L, b$counts[1, ], sum(b$counts[1, ]), b$per_fold$groups[1])))
  expect_true(any(grepl("^Mean sd of stratum shares across folds: ", out)))
  expect_true(any(grepl("^Fold sizes: 370 to 372 observations", out)))
})

test_that("plot draws the shares in base graphics and returns its input", {
  b <- fold_balance(c(1, 1, 2, 2, 3, 3), c("a", "b", "a", "b", "a", "b"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(withVisible(plot(b))$visible, FALSE)
  expect_identical(plot(b, legend = FALSE, main = "shares"), b)
})
