# The default placement ("balance", refined) keeps the best of several
# refined starts: never behind the refined rule of fewest overlaps, nor
# behind scikit-learn's folds on both counts at once, nor, with several
# variables, behind pooling the variables' levels as one variable's strata;
# one variable given as a one-column frame gives the vector's folds. The
# cheaper refined greedy start goes first and is kept where it reaches the
# floor with fold sizes within the tolerance.

criterion <- function(folds, strata) fold_balance(folds, strata)$criterion

# Heavy tails: a few groups larger than a fold's share, each group with its
# own mix of strata.
heavy_tailed_fixture <- function(seed) {
  set.seed(seed)
  size <- pmax(1L, as.integer(round((1 - runif(120))^(-1 / 1.3))))
  mix <- matrix(rgamma(120 * 5, 0.5), 120)
  group <- rep(seq_along(size), size)
  strata <- unlist(lapply(seq_along(size), function(j) sample.int(5, size[j], TRUE, mix[j, ] + 1e-9)))
  list(strata = strata, group = group)
}

test_that("the default is never behind the refined greedy rule", {
  for (seed in 1:6) {
    d <- heavy_tailed_fixture(seed)
    for (k in c(3L, 5L, 10L)) {
      default <- criterion(stratified_group_folds(d$strata, d$group, k), d$strata)
      greedy <- criterion(stratified_group_folds(d$strata, d$group, k, "greedy"), d$strata)
      sizes <- tabulate(stratified_group_folds(d$strata, d$group, k))
      greedy_sizes <- tabulate(stratified_group_folds(d$strata, d$group, k, "greedy"))
      # never worse on both counts at once, and at or below wherever the
      # greedy folds' sizes are no further apart than the default's
      behind <- default > greedy * (1 + 1e-12) && diff(range(sizes)) >= diff(range(greedy_sizes))
      expect_false(behind, info = paste("seed", seed, "k", k))
    }
  }
})

test_that("greedy's better folds with sizes too far apart are brought within scikit-learn's range", {
  # Three settings where the refined greedy rule beats every start within
  # the range of scikit-learn's fold sizes, but with sizes further apart: its
  # folds, repaired into that range, still beat the others (in the third
  # only a swap keeps each stratum's counts while the sizes close up).
  fixture <- utils::read.csv(test_path("fixtures", "sklearn_greedy_apart.csv"))
  for (d in split(fixture, fixture$case)) {
    k <- max(d$sklearn_fold)
    range_of <- function(f) diff(range(tabulate(f, k)))
    folds <- stratified_group_folds(d$stratum, d$group, k)
    greedy <- stratified_group_folds(d$stratum, d$group, k, "greedy")
    expect_gt(range_of(greedy), range_of(d$sklearn_fold))
    expect_lte(criterion(folds, d$stratum), criterion(greedy, d$stratum) * (1 + 1e-12))
    expect_lte(range_of(folds), max(range_of(d$sklearn_fold), 0.01 * nrow(d) / k))
  }
})

test_that("size_tolerance = Inf is never behind either refined rule; 0.01 is the default", {
  fixture <- utils::read.csv(test_path("fixtures", "sklearn_folds.csv"))
  cases <- c(lapply(1:6, heavy_tailed_fixture),
             lapply(split(fixture, fixture$case), function(d) {
               list(strata = d$stratum, group = d$group, sklearn = d$sklearn_fold)
             }))
  for (i in seq_along(cases)) {
    d <- cases[[i]]
    for (k in if (is.null(d$sklearn)) c(3L, 5L, 10L) else max(d$sklearn)) {
      info <- paste("case", i, "k", k)
      default <- stratified_group_folds(d$strata, d$group, k)
      expect_identical(stratified_group_folds(d$strata, d$group, k, size_tolerance = 0.01),
                       default, info = info)
      unbounded <- criterion(stratified_group_folds(d$strata, d$group, k, size_tolerance = Inf),
                             d$strata)
      bar <- min(criterion(default, d$strata),
                 criterion(stratified_group_folds(d$strata, d$group, k, "greedy"), d$strata),
                 if (!is.null(d$sklearn)) criterion(d$sklearn, d$strata))
      expect_lte(unbounded, bar * (1 + 1e-12), label = info)
    }
  }
})

# Every variable's levels pooled into the strata of one variable, placed
# through the counts entry (one row per group and level); one fold per row.
pooled_folds <- function(variables, group, k, ...) {
  cells <- do.call(rbind, lapply(seq_along(variables), function(v)
    data.frame(group = group, stratum = sprintf("%03d:%s", v, variables[[v]]), n = 1)))
  counts <- aggregate(n ~ group + stratum, data = cells, FUN = sum)
  folds <- stratified_group_folds_counts(counts, group, stratum, n, k = k, ...)
  folds$fold[match(group, folds$group)]
}

test_that("several variables are balanced at least as well as pooled into one", {
  colon <- survival::colon
  variables <- colon[c("status", "rx", "sex", "obstruct")]
  for (k in c(5L, 10L)) {
    several <- stratified_group_folds(variables, colon$id, k)
    pooled <- pooled_folds(variables, colon$id, k)
    expect_lte(fold_balance(several, variables)$criterion,
               fold_balance(pooled, variables)$criterion * (1 + 1e-12))
  }
})

# Two to five variables of Zipf-shared levels, each constant within groups
# or drawn per row, in groups of log-normal, Pareto or uniform sizes.
several_variables_fixture <- function(seed) {
  set.seed(seed)
  n_groups <- sample(c(30, 100, 300, 1000, 3000), 1)
  size <- switch(sample(3, 1), pmax(1L, round(rlnorm(n_groups, 1, 1))),
                 pmin(5000L, ceiling((1 / runif(n_groups))^(1 / runif(1, 0.9, 2)))),
                 sample.int(20, n_groups, TRUE))
  group <- rep(seq_len(n_groups), size)
  variables <- lapply(seq_len(sample(2:5, 1)), function(v) {
    levels <- sample(2:6, 1)
    share <- seq_len(levels)^-runif(1, 0.5, 2.5)
    letters[if (runif(1) < 0.5) sample(levels, n_groups, TRUE, share)[group] else
      sample(levels, length(group), TRUE, share)]
  })
  names(variables) <- paste0("v", seq_along(variables))
  k <- min(sample(c(2, 3, 5, 10, 20), 1), n_groups - 1)
  list(variables = variables, group = group, k = k)
}

test_that("several variables are never behind the pooled strata's own default", {
  # Settings where pooling once won: the pooled strata's default start (the
  # placement in scikit-learn's order, its size bound) is one of the starts.
  for (seed in c(112L, 123L, 150L, 152L)) {
    d <- several_variables_fixture(seed)
    for (tolerance in c(0.01, 0.1)) {
      several <- stratified_group_folds(d$variables, d$group, d$k, size_tolerance = tolerance)
      pooled <- pooled_folds(d$variables, d$group, d$k, size_tolerance = tolerance)
      expect_lte(fold_balance(several, d$variables)$criterion,
                 fold_balance(pooled, d$variables)$criterion * (1 + 1e-12),
                 label = sprintf("seed %d, size_tolerance %g", seed, tolerance))
    }
  }
})

test_that("one variable as a one-column frame gives the vector's folds", {
  d <- heavy_tailed_fixture(2)
  for (method in c("balance", "greedy")) {
    for (refine in c(TRUE, FALSE)) {
      expect_identical(
        stratified_group_folds(data.frame(y = d$strata), d$group, 5, method, refine = refine),
        stratified_group_folds(d$strata, d$group, 5, method, refine = refine),
        info = paste(method, refine))
    }
  }
})

# Two settings where an earlier default, whose third start only imitated
# scikit-learn's placement, came out with fold sizes further apart than
# scikit-learn's: rare strata at k = 10, and k at half the number of groups.
# The fixture holds scikit-learn 1.2's StratifiedGroupKFold(n_splits = k)
# folds of the same rows.
test_that("the default is never behind scikit-learn's folds on both counts", {
  fixture <- utils::read.csv(test_path("fixtures", "sklearn_folds.csv"))
  for (d in split(fixture, fixture$case)) {
    k <- max(d$sklearn_fold)
    folds <- stratified_group_folds(d$stratum, d$group, k)
    range_of <- function(f) diff(range(tabulate(f, k)))
    expect_lte(criterion(folds, d$stratum),
               criterion(d$sklearn_fold, d$stratum) * (1 + 1e-12))
    expect_lte(range_of(folds), max(range_of(d$sklearn_fold), 0.01 * nrow(d) / k))
  }
})

test_that("greedy's refined folds are kept at once where they reach the floor with sizes within 1 %", {
  # Many small groups: the cheaper start of fewest overlaps reaches the
  # floor, and the default spends nothing more; elsewhere it goes on.
  set.seed(41)
  cases <- data.frame(n_groups = c(200, 1000, 1000, 50, 30), k = c(3, 5, 8, 4, 10),
                      n_strata = c(2, 4, 6, 3, 5))
  kept <- 0L
  for (i in seq_len(nrow(cases))) {
    size <- 1L + rpois(cases$n_groups[i], 3)
    group <- rep(seq_along(size), size)
    strata <- sample.int(cases$n_strata[i], length(group), TRUE,
                         prob = seq_len(cases$n_strata[i])^-1)
    k <- cases$k[i]
    default <- stratified_group_folds(strata, group, k)
    greedy <- stratified_group_folds(strata, group, k, "greedy")
    balance <- fold_balance(greedy, strata, group)
    at_floor <- isTRUE(all.equal(balance$criterion, balance$floor, tolerance = 1e-12)) &&
      diff(range(tabulate(greedy, k))) <= 0.01 * length(group) / k
    if (at_floor) {
      kept <- kept + 1L
      expect_identical(default, greedy, info = i)
    } else {
      expect_lte(criterion(default, strata), criterion(greedy, strata) * (1 + 1e-12))
    }
  }
  expect_gte(kept, 2L)
})
