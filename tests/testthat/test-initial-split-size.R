# stratified_group_initial_split(): the held-out folds are those whose size
# comes closest to 1 - prop, and a warning only where whole groups allow
# nothing closer.

test_that("a large group's fold is not held out when other folds come closer", {
  skip_if_not_installed("rsample")
  # 300 rows in one group among 70 groups of 10: the large group's fold
  # would hold 30% of the rows.
  big <- data.frame(id = c(rep(0L, 300), rep(1:70, each = 10)),
                    y = rep(c("a", "b"), 500))
  expect_silent(split <- stratified_group_initial_split(big, id, prop = 0.8, strata = y))
  test <- rsample::testing(split)
  expect_equal(nrow(test) / nrow(big), 0.2, tolerance = 0.05 / 0.2)
  expect_false(0L %in% test$id)
  expect_length(intersect(test$id, rsample::training(split)$id), 0)
})

test_that("the warning comes only when no closer split of whole groups exists", {
  skip_if_not_installed("rsample")
  # 90 rows in one group and 10 singletons: 10% is the closest to 20%.
  one_large <- data.frame(id = c(rep(0L, 90), 1:10), y = rep(c("a", "b"), 50))
  expect_warning(split <- stratified_group_initial_split(one_large, id, prop = 0.8,
                                                         strata = y),
                 "The training set holds 90.0% of the rows", fixed = TRUE,
                 class = "quorvel_warning")
  expect_setequal(rsample::testing(split)$id, 1:10)
})

test_that("the subset of folds closest to a target is found exactly", {
  cases <- list(
    list(sizes = c(300, 175, 175, 175, 175), target = 200, folds = 2L),
    list(sizes = c(90, 3, 3, 2, 2), target = 20, folds = 2:5),
    list(sizes = c(50, 50, 50, 50), target = 100, folds = 1:2),
    list(sizes = c(10, 7, 5, 3), target = 8, folds = c(3L, 4L)),
    list(sizes = c(100, 90), target = 10, folds = 2L))
  for (case in cases) {
    expect_identical(quorvel:::closest_fold_subset(case$sizes, case$target), case$folds,
                     info = paste(case$sizes, collapse = " "))
  }
})

# The total a plain exact subset sum finds: the closest of all nonempty
# subsets (not all folds unless allow_all), ties to the smaller total; the
# smallest fold where none is left.
exact_closest_total <- function(sizes, target, allow_all) {
  k <- length(sizes)
  totals <- vapply(seq_len(2^k - 1), function(mask) {
    sum(as.double(sizes[bitwAnd(mask, 2^(seq_len(k) - 1)) > 0]))
  }, numeric(1))
  totals <- totals[totals > 0 & (allow_all | totals < sum(sizes))]
  if (!length(totals)) return(as.double(min(sizes[sizes > 0])))
  distance <- abs(totals - target)
  min(totals[distance <= min(distance) + 1e-9 * max(target, 1)])
}

closest_total <- function(sizes, target, allow_all) {
  chosen <- .Call(quorvel:::`_quorvel_closest_fold_subset`, as.double(sizes),
                  as.double(target), allow_all)
  expect_false(anyDuplicated(chosen) > 0 || is.unsorted(chosen))
  sum(as.double(sizes[chosen]))
}

test_that("the fold subset's total is a plain exact subset sum's on small sizes", {
  set.seed(36)
  for (case in seq_len(300)) {
    sizes <- sample(0:40, sample(2:8, 1), replace = TRUE)
    sizes[sample(length(sizes), 1)] <- sample(1:40, 1)
    target <- round(runif(1, 0, 1.1 * sum(sizes)), sample(0:2, 1))
    allow_all <- runif(1) < 0.5
    expect_identical(closest_total(sizes, target, allow_all),
                     exact_closest_total(sizes, target, allow_all),
                     info = sprintf("sizes %s, target %s, allow_all %s",
                                    paste(sizes, collapse = " "), target, allow_all))
  }
})

test_that("beyond its grid the fold subset stays within millionths of the closest", {
  # Totals of 10^6 to 10^9 rows, past the 2^20 totals one exact table
  # tracks: counted in steps, then corrected by exact moves.
  set.seed(37)
  for (case in seq_len(40)) {
    k <- sample(2:10, 1)
    scale <- 10^sample(6:8, 1)
    sizes <- round(scale * runif(k, 0.5, 1.5))
    target <- round(runif(1, 0.05, 0.95) * sum(sizes))
    allow_all <- runif(1) < 0.5
    found <- closest_total(sizes, target, allow_all)
    best <- exact_closest_total(sizes, target, allow_all)
    expect_lte(abs(found - target) - abs(best - target), 1e-5 * sum(sizes))
    expect_true(found > 0 && (allow_all || found < sum(sizes)))
  }
  # Equal folds are met exactly: half of 10^9 rows in 100 folds.
  sizes <- rep(1e7, 100)
  expect_identical(quorvel:::closest_fold_subset(sizes, 5e8), 1:50)
})

test_that("the warning names the cap on the folds when it, not the groups, keeps the share", {
  skip_if_not_installed("rsample")
  # 200 groups of 5 rows: a test set of 0.1% would be a group or so, but a
  # split holds out whole folds of at most 100, 1% of the rows.
  many <- data.frame(id = rep(1:200, each = 5), y = rep(c("a", "b"), 500))
  expect_warning(split <- stratified_group_initial_split(many, id, prop = 0.999, strata = y),
                 "whole folds of at most 100", class = "quorvel_warning")
  expect_equal(nrow(rsample::testing(split)), 10)
})
