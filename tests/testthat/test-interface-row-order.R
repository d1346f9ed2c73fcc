# The default placement order comes from group-level keys only, so the rows
# of a data set can come in any order.
skewed_data <- function(seed, n_groups = 60) {
  set.seed(seed)
  size <- pmin(ceiling(runif(n_groups)^-1.2), 40)
  group <- rep(sprintf("g%03d", sample(n_groups)), size)
  strata <- sample(c("common", "medium", "rare"), length(group), replace = TRUE,
                   prob = c(0.7, 0.25, 0.05))
  list(strata = strata, group = group)
}

test_that("shuffling the rows gives every observation the same fold", {
  colon <- survival::colon
  data_sets <- list(colon = list(strata = colon$status, group = colon$id),
                    skewed1 = skewed_data(1), skewed2 = skewed_data(2))
  for (name in names(data_sets)) {
    d <- data_sets[[name]]
    for (method in c("balance", "greedy")) {
      for (k in c(3L, 5L)) {
        folds <- stratified_group_folds(d$strata, d$group, k, method)
        set.seed(k)
        for (rows in list(rev(seq_along(folds)), sample(length(folds)))) {
          expect_identical(stratified_group_folds(d$strata[rows], d$group[rows], k, method),
                           folds[rows], info = paste(name, method, k))
        }
      }
    }
  }
})

test_that("groups of equal size and mix are placed in the order of their labels", {
  # four one-row groups of one stratum: labels decide, whatever the row order
  expected <- c(a = 1L, b = 2L, c = 1L, d = 2L)
  for (labels in list(c("a", "b", "c", "d"), c("d", "c", "b", "a"), c("c", "a", "d", "b"))) {
    folds <- stratified_group_folds(rep(0, 4), labels, k = 2)
    expect_identical(folds, unname(expected[labels]))
  }
})
