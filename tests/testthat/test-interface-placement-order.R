# By default groups are placed larger first, then by decreasing rss (squared
# distance of the group's stratum counts from the counts a fold is expected to
# hold), then by label; both rules place the groups in that order.
hand_placement <- function(s, g, k) {
  counts <- table(factor(g), factor(s))
  expected <- colSums(counts) / k
  rss <- rowSums((counts - rep(expected, each = nrow(counts)))^2)
  order(-rowSums(counts), -rss, seq_len(nrow(counts)))
}

call_native <- function(name, ...) {
  .Call(paste0("_quorvel_", name, "_interface"), ..., PACKAGE = "quorvel")
}

test_that("the default order is larger groups first, then larger rss, then label", {
  s <- c(1, 1, 1, 2, 1, 2, 2, 1, 1, 2, 3, 3, 1, 2, 3)
  g <- c(5, 5, 5, 1, 1, 4, 4, 2, 2, 3, 3, 3, 6, 7, 8)
  # size 3: groups 5 and 3; size 2: groups 1, 4, 2; size 1: groups 6, 7, 8
  for (k in 2:3) {
    placement <- hand_placement(s, g, k)
    rank <- integer(length(placement))
    rank[placement] <- seq_along(placement)
    expect_identical(sort(rank[g[c(1, 10)]]), 1:2)
    balance <- call_native("stratified_group_cv_Velkora", s - 1L, rank[g] - 1L, k) + 1L
    expect_identical(stratified_group_folds(s, g, k, "balance", refine = FALSE), balance, info = k)
    rows <- order(rank[g])
    greedy <- integer(length(s))
    greedy[rows] <- call_native("stratified_group_cv_RSS", s[rows] - 1L,
                                rank[g][rows] - 1L, k) + 1L
    expect_identical(stratified_group_folds(s, g, k, "greedy", refine = FALSE), greedy, info = k)
  }
})

test_that("the order of equal-size groups follows the rss at each k", {
  # groups 1 and 2 have two rows each; the rarer mix has the larger rss
  s <- c(1, 1, 1, 2, rep(1, 8))
  g <- c(1, 1, 2, 2, 3:10)
  expect_identical(hand_placement(s, g, 2)[1:2], c(2L, 1L))
  folds <- stratified_group_folds(s, g, 2, refine = FALSE)
  expect_identical(folds[c(1, 3)], c(2L, 1L))
})
