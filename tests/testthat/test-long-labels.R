# Labels that share a long prefix: sorting them must not exhaust the C stack
# (R's radix sort of strings recurses once per shared byte).

long_groups <- function() rep(paste0(strrep("x", 1e5), 1:20), each = 5)

test_that("long labels with a shared prefix are placed, counted and reported", {
  strata <- rep(c("a", "b"), 50)
  group <- long_groups()
  folds <- stratified_group_folds(strata, group, k = 5)
  expect_equal(as.vector(table(folds)), rep(20L, 5))
  expect_equal(folds, stratified_group_folds(strata, sub("^x+", "", group), k = 5))

  counts <- aggregate(n ~ g + s, data.frame(g = group, s = strata, n = 1), sum)
  by_counts <- stratified_group_folds_counts(counts, g, s, n, k = 5)
  expect_equal(by_counts$fold[match(group, by_counts$g)], folds)

  report <- fold_balance(folds, rep(strata, 1), group)
  expect_s3_class(report, "fold_balance")
})

test_that("sorting by chunks gives the order of the whole strings", {
  set.seed(3)
  words <- unique(vapply(1:300, function(i) {
    paste(sample(c("a", "b", "\u00e9", "Z", ""), sample(0:12, 1), replace = TRUE),
          collapse = "")
  }, ""))
  for (chunk in c(1L, 2L, 5L)) {
    expect_identical(quorvel:::sorted_labels(words, chunk = chunk),
                     sort(words, method = "radix"))
  }
})
