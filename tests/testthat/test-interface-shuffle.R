# shuffle = TRUE draws the order of groups from R's generator; shuffle = FALSE
# never touches it.
test_that("set.seed() reproduces a shuffled assignment and other seeds differ", {
  colon <- survival::colon
  for (method in c("balance", "greedy")) {
    set.seed(42)
    first <- stratified_group_folds(colon$status, colon$id, 5, method, shuffle = TRUE)
    set.seed(42)
    again <- stratified_group_folds(colon$status, colon$id, 5, method, shuffle = TRUE)
    set.seed(43)
    other <- stratified_group_folds(colon$status, colon$id, 5, method, shuffle = TRUE)
    expect_identical(again, first, info = method)
    expect_false(identical(other, first), info = method)
    expect_true(all(tapply(first, colon$id, function(f) length(unique(f))) == 1L))
  }
})

test_that("the shuffled order is one draw of sample.int over the groups", {
  s <- c(0, 1, 1, 0, 1, 0)
  g <- c("c", "a", "b", "c", "d", "a")
  set.seed(5)
  folds <- stratified_group_folds(s, g, 2, shuffle = TRUE, refine = FALSE)
  set.seed(5)
  placement <- sample.int(4)
  after <- runif(1)
  expect_identical(folds, quorvel:::assign_groups(c(1L, 2L, 2L, 1L, 2L, 1L),
                                                  c(3L, 1L, 2L, 3L, 4L, 1L), 2L,
                                                  "balance", placement))
  set.seed(5)
  stratified_group_folds(s, g, 2, shuffle = TRUE)
  expect_identical(runif(1), after)
})

test_that("shuffle = FALSE leaves the random number generator alone", {
  colon <- survival::colon
  set.seed(1)
  state <- .Random.seed
  for (method in c("balance", "greedy")) {
    stratified_group_folds(colon$status, colon$id, 5, method)
  }
  expect_identical(.Random.seed, state)
})
