# The group-level engine gives exactly the folds of the row-level path through
# the four routines, for both methods, the default order and any given order.
# The reference path itself runs "balance" on the dense strata x groups table
# while it is small and on rows sorted by placement rank otherwise.

reference <- function(strata, group, k, method, placement = NULL) {
  quorvel:::reference_group_folds(strata, group, k, method, placement)
}

with_dense_limit <- function(limit, expr) {
  old <- options(quorvel.dense_table_bytes = limit)
  on.exit(options(old))
  expr
}

# Skewed group sizes with many single-row groups, strata varying within groups.
random_data <- function(n_groups, n_strata) {
  size <- pmin(ceiling(runif(n_groups)^-1.5), 40)
  group <- rep(sample(n_groups), size)
  strata <- sample(n_strata, length(group), replace = TRUE,
                   prob = seq_len(n_strata)^-1.2)
  list(strata = strata, group = group)
}

# With k at or above the number of groups each group is a fold of its own;
# below that the engine places the groups.
test_that("the engine equals the routines on random inputs", {
  set.seed(20261216)
  for (case in 1:150) {
    d <- random_data(sample(c(3:25, 60, 300), 1), sample(c(1:6, 20, 50), 1))
    n_groups <- length(unique(d$group))
    k <- 1L + sample.int(min(20L, n_groups - 1L) - 1L, 1)
    for (method in c("balance", "greedy")) {
      info <- paste("case", case, method, "k", k)
      expect_identical(
        suppressWarnings(stratified_group_folds(d$strata, d$group, k, method, refine = FALSE)),
        reference(d$strata, d$group, k, method), info = info)
      order <- sample.int(n_groups)
      expect_identical(
        suppressWarnings(quorvel:::group_folds(d$strata, d$group, k, method,
                                               placement = function(size) order,
                                               refine = FALSE)),
        reference(d$strata, d$group, k, method, order), info = info)
    }
  }
})

test_that("exact ties: identical groups, single rows, one stratum", {
  cases <- list(
    ties = list(strata = rep(1:2, 40), group = rep(1:40, each = 2)),
    single_rows = list(strata = rep(1:3, 20), group = 1:60),
    one_stratum = list(strata = rep(1, 30), group = rep(1:10, 3)),
    two_sizes = list(strata = c(1, 2, 2, 1, 1, 2, 1, 2, 2), group = c(7, 7, 7, 7, 8, 8, 9, 9, 10)))
  for (name in names(cases)) {
    d <- cases[[name]]
    for (k in c(2L, 3L, 5L, 8L)) {
      for (method in c("balance", "greedy")) {
        if (k >= length(unique(d$group))) next
        expect_identical(
          stratified_group_folds(d$strata, d$group, k, method, refine = FALSE),
          reference(d$strata, d$group, k, method), info = paste(name, k, method))
      }
    }
  }
})

test_that("shuffled placement with one seed equals the routines", {
  colon <- survival::colon
  for (method in c("balance", "greedy")) {
    set.seed(11)
    folds <- stratified_group_folds(colon$status, colon$id, 5, method,
                                    shuffle = TRUE, refine = FALSE)
    set.seed(11)
    order <- sample.int(length(unique(colon$id)))
    expect_identical(folds, reference(colon$status, colon$id, 5L, method, order))
  }
})

test_that("the reference uses the dense table up to the byte limit", {
  expect_true(quorvel:::use_dense_table(3, 1000, limit = 24000))
  expect_false(quorvel:::use_dense_table(3, 1001, limit = 24000))
  expect_false(quorvel:::use_dense_table(2, 5, limit = 0))
  # no integer overflow with many strata and groups
  expect_false(quorvel:::use_dense_table(1e5, 1e5, limit = 2^36))
  expect_true(quorvel:::use_dense_table(10, 10))
  expect_error(with_dense_limit("big", reference(1:4, 1:4, 2L, "balance")),
               "option `quorvel.dense_table_bytes` must be a single number of bytes")
})

test_that("the reference's dense and limited-memory paths give identical folds", {
  colon <- survival::colon
  set.seed(7)
  d <- random_data(150, 4)
  data_sets <- list(colon = list(colon$status, colon$id),
                    colon_sex = list(interaction(colon$sex, colon$status), colon$id),
                    skewed = list(d$strata, d$group))
  for (name in names(data_sets)) {
    x <- data_sets[[name]]
    for (k in c(2L, 5L, 10L)) {
      dense <- with_dense_limit(Inf, reference(x[[1]], x[[2]], k, "balance"))
      limited <- with_dense_limit(0, reference(x[[1]], x[[2]], k, "balance"))
      expect_identical(limited, dense, info = paste(name, k))
    }
  }
})

test_that("groups given by their counts get the folds of their rows", {
  set.seed(3)
  d <- random_data(80, 5)
  cells <- aggregate(list(count = rep(1, length(d$group))),
                     list(group = d$group, stratum = d$strata), sum)
  cells <- cells[sample(nrow(cells)), ]
  for (method in c("balance", "greedy")) {
    by_row <- stratified_group_folds(d$strata, d$group, 4, method, refine = FALSE)
    by_count <- quorvel:::count_folds(cells$group, cells$stratum, cells$count,
                                      80L, 5L, 4L, method, refine = FALSE)
    expect_identical(by_count[d$group], by_row, info = method)
  }
})

# Several stratification variables. A row counts once in one stratum of each
# variable; the engine takes the variables as a list of ids per row, or as
# cells whose strata run over the variables one after another.

row_folds <- function(s, g, n_strata, k, method, refine = FALSE, placement = NULL) {
  .Call(quorvel:::`_quorvel_engine_row_folds`, s, g, n_strata, max(g), k,
        method, placement, refine, 0.01, NULL)
}

# Random rows with V variables: skewed group sizes, strata varying within
# groups; each variable's ids dense from 1.
random_variables <- function(n_groups, n_strata) {
  size <- pmin(ceiling(runif(n_groups)^-1.5), 30)
  group <- rep(sample(n_groups), size)
  strata <- lapply(n_strata, function(m) {
    quorvel:::dense_ids(sample(m, length(group), TRUE, prob = seq_len(m)^-1.2))$id
  })
  list(strata = strata, group = group,
       n_strata = vapply(strata, max, integer(1)))
}

# The placement of several variables written operation by operation, in a
# given order (1-based group ids): "balance" minimises the mean over the
# variables of each variable's mean deviation of shares, near ties to the
# fold with fewer rows; "greedy" the overlap over every variable's strata,
# near ties to the least excess over the expected counts.
reference_variables <- function(strata, group, k, method, order) {
  offsets <- cumsum(c(0, vapply(strata, max, integer(1))))
  n_vars <- length(strata)
  unit <- matrix(0, max(group), offsets[n_vars + 1])
  for (v in seq_len(n_vars)) {
    cells <- cbind(group, strata[[v]] + offsets[v])
    for (i in seq_len(nrow(cells))) {
      unit[cells[i, 1], cells[i, 2]] <- unit[cells[i, 1], cells[i, 2]] + 1
    }
  }
  totals <- colSums(unit)
  rows_of <- function(x) sum(x[seq_len(offsets[2])])
  criterion <- function(fold_count) {
    deviation <- apply(fold_count / totals, 1, sample_sd)
    means <- vapply(seq_len(n_vars), function(v) {
      in_v <- (offsets[v] + 1):offsets[v + 1]
      pairwise_sum(deviation[in_v]) / length(in_v)
    }, numeric(1))
    if (n_vars == 1) means else pairwise_sum(means) / n_vars
  }
  excess <- function(column, u) {
    total <- 0
    for (s in seq_along(column)) {
      term <- (column[s] - totals[s] / k) + u[s]
      if (term > 0) total <- total + term
    }
    total
  }
  fold_count <- matrix(0, length(totals), k)
  group_fold <- integer(max(group))
  for (g in order) {
    u <- unit[g, ]
    best <- 1L
    best_primary <- Inf
    best_secondary <- if (method == "balance") Inf else 0
    for (j in seq_len(k)) {
      if (method == "balance") {
        fold_count[, j] <- fold_count[, j] + u
        primary <- criterion(fold_count)
        fold_count[, j] <- fold_count[, j] - u
        secondary <- rows_of(fold_count[, j])
      } else {
        primary <- sum(fold_count[, j] * u)
        if (!(best_primary > primary) && abs(primary - best_primary) < 0.001) {
          best_secondary <- excess(fold_count[, best], u)
        }
        secondary <- excess(fold_count[, j], u)
      }
      if (isTRUE(best_primary > primary) ||
          (isTRUE(abs(primary - best_primary) < 0.001) && best_secondary > secondary)) {
        best <- j
        best_primary <- primary
        best_secondary <- secondary
      }
    }
    group_fold[g] <- best
    fold_count[, best] <- fold_count[, best] + u
  }
  group_fold[group]
}

test_that("one variable as a list gives the folds of the vector, bit for bit", {
  set.seed(16)
  for (case in 1:40) {
    d <- random_variables(sample(c(4:30, 300), 1), sample(c(1:6, 20), 1))
    k <- sample(2:min(10, max(d$group) - 1), 1)
    for (method in c("balance", "greedy")) {
      for (refine in c(FALSE, TRUE)) {
        expect_identical(row_folds(d$strata, d$group, d$n_strata, k, method, refine),
                         row_folds(d$strata[[1]], d$group, d$n_strata, k, method, refine),
                         info = paste(case, method, refine))
      }
    }
  }
})

test_that("a variable given twice gives the balance folds of it once", {
  # The mean of two equal means is that mean, to the last bit: the
  # several-variable arithmetic of the placement reduces exactly. (The
  # default order and the refinement's work bounds see twice the entries,
  # so the order is given and the placement compared alone.)
  set.seed(17)
  for (case in 1:40) {
    d <- random_variables(sample(c(4:30, 300), 1), sample(c(1:6, 20), 1))
    k <- sample(2:min(10, max(d$group) - 1), 1)
    s <- d$strata[[1]]
    order <- sample.int(max(d$group))
    expect_identical(row_folds(list(s, s), d$group, rep(d$n_strata, 2), k, "balance",
                               placement = order),
                     row_folds(s, d$group, d$n_strata, k, "balance", placement = order),
                     info = case)
  }
})

test_that("several variables are placed as the reference places them", {
  set.seed(18)
  for (case in 1:30) {
    n_vars <- sample(2:4, 1)
    d <- random_variables(sample(c(4:25, 80), 1), sample(c(1:5, 12), n_vars, TRUE))
    n_groups <- max(d$group)
    k <- sample(2:min(8, n_groups - 1), 1)
    order <- sample.int(n_groups)
    for (method in c("balance", "greedy")) {
      expect_identical(row_folds(d$strata, d$group, d$n_strata, k, method, placement = order),
                       reference_variables(d$strata, d$group, k, method, order),
                       info = paste(case, method))
    }
  }
})

test_that("the default order with several variables: size, then rss over every stratum, then id", {
  set.seed(19)
  for (case in 1:15) {
    d <- random_variables(sample(c(5:25, 60), 1), sample(1:5, 3, TRUE))
    k <- sample(2:min(6, max(d$group) - 1), 1)
    offsets <- cumsum(c(0, d$n_strata))
    unit <- matrix(0, max(d$group), offsets[4])
    for (v in 1:3) {
      unit <- unit + t(vapply(seq_len(max(d$group)), function(g) {
        x <- numeric(offsets[4])
        x[offsets[v] + seq_len(d$n_strata[v])] <- tabulate(d$strata[[v]][d$group == g], d$n_strata[v])
        x
      }, numeric(offsets[4])))
    }
    expected <- colSums(unit) / k
    rss <- apply(unit, 1, function(u) {
      total <- 0
      for (s in seq_along(u)) total <- total + (u[s] - expected[s])^2
      total
    })
    size <- rowSums(unit[, seq_len(d$n_strata[1]), drop = FALSE])
    order <- order(-size, -rss, seq_along(size))
    for (method in c("balance", "greedy")) {
      expect_identical(row_folds(d$strata, d$group, d$n_strata, k, method),
                       row_folds(d$strata, d$group, d$n_strata, k, method, placement = order),
                       info = paste(case, method))
    }
  }
})

test_that("two variables that one alone cannot balance: each is balanced, groups whole", {
  # Eight groups of two rows; a and b cross, so that folds {1, 3, 5, 7} and
  # {2, 4, 6, 8} balance both, while balancing a alone may put b's strata
  # all into one fold.
  group <- rep(1:8, each = 2)
  a <- rep(c(1L, 1L, 1L, 1L, 2L, 2L, 2L, 2L), each = 2)
  b <- rep(c(1L, 1L, 2L, 2L, 1L, 1L, 2L, 2L), each = 2)
  criterion <- function(s, f) mean(apply(prop.table(table(s, f), 1), 1, sd))
  for (method in c("balance", "greedy")) {
    folds <- row_folds(list(a, b), group, c(2L, 2L), 2L, method, refine = TRUE)
    expect_true(all(tapply(folds, group, function(x) length(unique(x))) == 1), info = method)
    expect_identical(c(criterion(a, folds), criterion(b, folds)), c(0, 0), info = method)
    expect_identical(as.vector(table(folds)), c(8L, 8L), info = method)
  }
})

test_that("fold sizes count rows, not cells, with several variables", {
  set.seed(21)
  d <- random_variables(400, c(2, 3, 5, 2, 4))
  for (method in c("balance", "greedy")) {
    for (refine in c(FALSE, TRUE)) {
      folds <- row_folds(d$strata, d$group, d$n_strata, 5L, method, refine)
      one <- row_folds(d$strata[[1]], d$group, d$n_strata[1], 5L, method, refine)
      # as even as with one variable, within a few rows
      expect_lte(diff(range(tabulate(folds, 5))),
                 max(diff(range(tabulate(one, 5))), 0.01 * length(d$group) / 5) + 2,
                 label = paste(method, refine))
    }
  }
})

test_that("several variables given by their counts get the folds of their rows", {
  set.seed(22)
  for (case in 1:10) {
    d <- random_variables(sample(c(10:40, 150), 1), sample(c(1:5, 9), sample(2:4, 1), TRUE))
    offsets <- cumsum(c(0, d$n_strata))
    cells <- do.call(rbind, lapply(seq_along(d$strata), function(v) {
      data.frame(group = d$group, stratum = d$strata[[v]] + offsets[v])
    }))
    cells <- aggregate(list(count = rep(1, nrow(cells))), cells, sum)
    cells <- cells[sample(nrow(cells)), ]
    k <- sample(2:6, 1)
    for (method in c("balance", "greedy")) {
      for (refine in c(FALSE, TRUE)) {
        by_count <- .Call(quorvel:::`_quorvel_engine_count_folds`, cells$group,
                          as.integer(cells$stratum), cells$count, max(d$group), d$n_strata, k,
                          method, NULL, refine, 0.01)
        expect_identical(by_count[d$group],
                         row_folds(d$strata, d$group, d$n_strata, k, method, refine),
                         info = paste(case, method, refine))
      }
    }
  }
})

test_that("rows of many variables, packed several to an int, give the folds of their counts", {
  # The row entry buckets the variables' codes a pack of 31 bits at a time:
  # shapes that fill a pack exactly, spill into a second one, hold a
  # variable of one stratum (no bits) or variables of hundreds of strata.
  # Their counts go through the cells' own bucketing.
  shapes <- list(
    binary_31 = rep(2, 31),
    binary_33 = rep(2, 33),
    wide = c(300, 3, 300, 300, 1, 300, 2),
    one_stratum = c(1, 4, 1),
    many_strata = c(2, 5000, 3, 70000)
  )
  set.seed(23)
  for (name in names(shapes)) {
    n_groups <- sample(c(30, 200), 1)
    d <- random_variables(n_groups, shapes[[name]])
    offsets <- cumsum(c(0, d$n_strata))
    cells <- do.call(rbind, lapply(seq_along(d$strata), function(v) {
      data.frame(group = d$group, stratum = d$strata[[v]] + offsets[v])
    }))
    cells <- aggregate(list(count = rep(1, nrow(cells))), cells, sum)
    for (method in c("balance", "greedy")) {
      for (refine in c(FALSE, TRUE)) {
        by_count <- .Call(quorvel:::`_quorvel_engine_count_folds`, cells$group,
                          as.integer(cells$stratum), cells$count, n_groups, d$n_strata, 4L,
                          method, NULL, refine, 0.01)
        expect_identical(row_folds(d$strata, d$group, d$n_strata, 4L, method, refine),
                         by_count[d$group], info = paste(name, method, refine))
      }
    }
  }
})

test_that("bad input to the engine's entries is refused with a clear error", {
  engine_rows <- function(s, g, n_strata) {
    .Call(quorvel:::`_quorvel_engine_row_folds`, s, g, n_strata, 2, 2L,
          "balance", NULL, FALSE, 0.01, NULL)
  }
  engine_cells <- function(group, stratum, count, n_strata) {
    .Call(quorvel:::`_quorvel_engine_count_folds`, group, stratum, count, 2,
          n_strata, 2L, "balance", NULL, FALSE, 0.01)
  }
  cases <- list(
    list(quote(engine_rows(list(1:2, c(1L, 3L)), 1:2, c(2, 2))), "must hold ids from 1 to n_strata"),
    list(quote(engine_rows(list(1:2, 1:3), 1:2, c(2, 2))), "integer vectors of the length of g"),
    list(quote(engine_rows(list(1:2, 1:2), c(1L, 3L), c(2, 2))), "must hold ids from 1 to n_strata"),
    list(quote(engine_rows(list(1:2, 1:2), 1:2, 2)), "one number per variable"),
    list(quote(engine_rows(list(1:2, c(1L, 1L)), 1:2, c(2, 2))), "every stratum id from 1 to n_strata must occur"),
    list(quote(engine_rows(1:2, 1:2, 0)), "n_strata must hold one whole number"),
    # group 1 holds two rows of variable 1 but three of variable 2
    list(quote(engine_cells(c(1L, 2L, 1L, 2L), c(1L, 2L, 3L, 4L), c(2, 1, 3, 1), c(2, 2))),
         "every variable's counts must sum to the same number in each group"),
    list(quote(engine_cells(c(1L, 2L), c(1L, 2L), c(1, 0.5), 2)), "positive whole numbers"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  }
})

test_that("integer labels that fill a range give the folds of their 1-based ids", {
  set.seed(42)
  d <- random_data(120, 4)
  g1 <- quorvel:::dense_ids(d$group)$id
  s1 <- quorvel:::dense_ids(d$strata)$id
  v1 <- sample(3L, length(g1), TRUE)
  n_groups <- max(g1)
  # Shifts of the groups and of the strata: 0-based, negative, near the ends
  # of the integers.
  shifts <- list(c(-1L, -1L), c(-500L, 3L), c(2147483647L - n_groups, -2147483646L),
                 c(-2147483646L, 2147483647L - 4L))
  for (shift in shifts) {
    g <- g1 + shift[[1]]
    s <- s1 + shift[[2]]
    info <- paste(shift, collapse = ", ")
    expect_identical(quorvel:::dense_ids(g, plain = FALSE)$id, g, info = info)
    for (method in c("balance", "greedy")) {
      for (refine in c(FALSE, TRUE)) {
        expect_identical(stratified_group_folds(s, g, 4, method, refine = refine),
                         stratified_group_folds(s1, g1, 4, method, refine = refine),
                         info = paste(info, method, refine))
      }
    }
    expect_identical(stratified_group_folds(list(a = s, b = v1 - 2L), g, 3),
                     stratified_group_folds(list(a = s1, b = v1), g1, 3), info = info)
    expect_identical(stratified_group_folds(s, g, n_groups),
                     stratified_group_folds(s1, g1, n_groups), info = info)
    set.seed(5)
    shuffled <- stratified_group_folds(s, g, 5, shuffle = TRUE)
    set.seed(5)
    expect_identical(shuffled, stratified_group_folds(s1, g1, 5, shuffle = TRUE), info = info)
  }
})
