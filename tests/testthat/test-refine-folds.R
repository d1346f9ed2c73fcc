# The refinement after placement: moves and swaps of whole groups that lower
# the balance criterion, within the bound on fold sizes.

test_that("refinement on its own: a move, a swap, no emptied fold, guarantees on random groups", {
  out <- native_driver_output("refine_checks.cpp",
                              engine_sources)
  expect_identical(out, c(
    # fixtures: the folds after refinement | criterion before -> after
    "move 0 0 1 1 | 0.353553 -> 0.000000",
    "swap 0 1 1 0 | 0.707107 -> 0.000000",
    "alone 0 1 | 0.353553 -> 0.353553",
    "few 2 0 1 | 0.353553 -> 0.204124",
    # at the floor from the start: no pass
    "floor 0 1 0 1 0 | passes 0",
    # random groups and folds, the last two with little work allowed:
    # criterion lower, size range within its bound, no fold emptied, the same
    # folds on a second run
    sprintf("random %d: ok", 1:8),
    # several variables: the kinds for the pooled strata taken from those
    # found with the variables apart equal those found on the pooled counts
    "pooled kinds same (233 kinds of 400 groups)",
    # kinds: equal entries exactly, in their order, whether or not a
    # group's composition fits one word
    "kinds as defined: yes"
  ))
})

refined <- function(strata, group, k, method, refine = TRUE) {
  suppressWarnings(quorvel:::group_folds(strata, group, k, method, refine = refine))
}

survival_data <- function() {
  sv <- function(name) getExportedValue("survival", name)
  list(colon = with(sv("colon"), list(strata = status, group = id)),
       pbcseq = with(sv("pbcseq"), list(strata = status, group = id)),
       rats = with(sv("rats"), list(strata = status, group = litter)),
       cgd = with(sv("cgd"), list(strata = status, group = id)),
       bladder1 = with(sv("bladder1"), list(strata = status, group = id)))
}

test_that("refined folds keep groups whole, never raise the criterion, keep sizes within bound", {
  set.seed(5)
  size <- pmin(ceiling(runif(400)^-1.5), 60)
  skewed <- list(strata = sample(4, sum(size), TRUE, prob = c(8, 4, 2, 1)),
                 group = rep(sample(400), size))
  data_sets <- c(survival_data(), list(skewed = skewed))
  for (name in names(data_sets)) {
    d <- data_sets[[name]]
    for (k in c(3L, 5L, 10L)) {
      for (method in c("balance", "greedy")) {
        info <- paste(name, k, method)
        plain <- fold_balance(refined(d$strata, d$group, k, method, FALSE), d$strata)
        # fold_balance() raises an error when a group is split
        after <- fold_balance(refined(d$strata, d$group, k, method), d$strata, d$group)
        expect_lte(after$criterion, plain$criterion * (1 + 1e-12), label = info)
        bound <- max(diff(plain$size_range), 0.01 * length(d$strata) / k)
        expect_lte(diff(after$size_range), bound, label = info)
        expect_true(all(after$per_fold$groups > 0), label = info)
      }
    }
  }
})

test_that("refinement reaches the floor on rats, cgd and pbcseq from either rule", {
  d <- survival_data()
  cases <- list(list("rats", 5L), list("rats", 10L), list("cgd", 5L),
                list("cgd", 10L), list("pbcseq", 5L))
  for (case in cases) {
    x <- d[[case[[1]]]]
    for (method in c("balance", "greedy")) {
      b <- fold_balance(refined(x$strata, x$group, case[[2]], method), x$strata)
      expect_equal(b$criterion, b$floor, tolerance = 1e-12,
                   label = paste(case[[1]], case[[2]], method))
    }
  }
})

test_that("without refinement the folds are the plain rule's", {
  colon <- survival::colon
  for (method in c("balance", "greedy")) {
    for (k in c(3L, 10L)) {
      expect_identical(refined(colon$status, colon$id, k, method, FALSE),
                       quorvel:::reference_group_folds(colon$status, colon$id, k, method),
                       info = paste(method, k))
    }
  }
})

test_that("groups given by their counts are refined as their rows are", {
  pbcseq <- survival::pbcseq
  group <- quorvel:::dense_ids(pbcseq$id)$id
  stratum <- quorvel:::dense_ids(pbcseq$status)$id
  cells <- aggregate(list(count = rep(1, length(group))),
                     list(group = group, stratum = stratum), sum)
  cells <- cells[rev(seq_len(nrow(cells))), ]
  for (method in c("balance", "greedy")) {
    by_count <- quorvel:::count_folds(cells$group, cells$stratum, cells$count,
                                      max(group), max(stratum), 5L, method,
                                      refine = TRUE)
    expect_identical(by_count[group], refined(pbcseq$status, pbcseq$id, 5L, method),
                     info = method)
  }
})
