# A plain-R reference of the std-balance assignment, written operation by
# operation so that every sum is formed in the same order and rounded at the
# same steps as in the compiled kernels (R rounds each arithmetic operation).

pairwise_sum <- function(x) {
  a <- 0
  b <- 0
  i <- 1L
  while (i + 1L <= length(x)) {
    a <- a + x[i]
    b <- b + x[i + 1L]
    i <- i + 2L
  }
  if (i <= length(x)) a <- a + x[i]
  a + b
}

sample_sd <- function(x) {
  m <- length(x)
  if (m < 2L) return(0)
  mu <- pairwise_sum(x) / m
  sq <- 0
  lin <- 0
  i <- 1L
  while (i + 1L <= m) {
    t1 <- mu - x[i]
    t2 <- mu - x[i + 1L]
    sq <- sq + (t1 * t1 + t2 * t2)
    lin <- lin + (t1 + t2)
    i <- i + 2L
  }
  if (i <= m) {
    t <- mu - x[i]
    sq <- sq + t * t
    lin <- lin + t
  }
  suppressWarnings(sqrt((sq - lin * lin / m) / (m - 1)))
}

# Folds (0-based) for dense group ids 0..G-1 and stratum ids 0..S-1.
reference_std_balance <- function(strata, group, k) {
  n_strata <- max(strata) + 1L
  totals <- tabulate(strata + 1L, n_strata)
  fold_count <- matrix(0, n_strata, k)
  group_fold <- integer(max(group) + 1L)
  for (g in seq_along(group_fold) - 1L) {
    unit <- tabulate(strata[group == g] + 1L, n_strata)
    best <- 0L
    best_primary <- Inf
    best_secondary <- Inf
    for (j in seq_len(k)) {
      fold_count[, j] <- fold_count[, j] + unit
      deviation <- apply(fold_count / totals, 1, sample_sd)
      fold_count[, j] <- fold_count[, j] - unit
      primary <- pairwise_sum(deviation) / n_strata
      secondary <- sum(fold_count[, j])
      if (isTRUE(best_primary > primary) ||
          (isTRUE(abs(primary - best_primary) < 0.001) &&
           best_secondary > secondary)) {
        best <- j - 1L
        best_primary <- primary
        best_secondary <- secondary
      }
    }
    group_fold[g + 1L] <- best
    fold_count[, best + 1L] <- fold_count[, best + 1L] + unit
  }
  group_fold[group + 1L]
}

# Random input with dense ids, many small groups and near-ties.
random_dense_input <- function(n, n_strata, n_groups) {
  strata <- c(seq_len(n_strata) - 1L, sample.int(n_strata, n - n_strata, TRUE) - 1L)
  group <- c(seq_len(n_groups) - 1L, sample.int(n_groups, n - n_groups, TRUE) - 1L)
  perm <- sample.int(n)
  list(strata = strata[sample.int(n)], group = group[perm])
}
