# Iterative stratification (Sechidis, Tsoumakas and Vlahavas 2011, "On the
# stratification of multi-label data", ECML PKDD), applied to groups: each
# group is one example, and its label counts are its counts in every stratum
# of every variable (a row counts once in one stratum of each variable; a
# label column's TRUE and FALSE are two strata). It is the reference the
# several-variables placement is measured against.
#
# The algorithm, with counts in place of 0/1 labels:
#   * every fold desires 1/k of each label's total count and 1/k of all
#     observations;
#   * repeatedly take the label held by the fewest groups not yet placed
#     (ties at random), and place each of those groups, in random order,
#     into the fold that desires that label most; ties go to the fold that
#     desires the most observations, remaining ties at random; the fold's
#     desires drop by the group's counts.
#
# counts: a groups x labels matrix of counts; size: each group's number of
# observations; k: folds. Returns the fold (1..k) of each group.
iterative_stratification <- function(counts, size, k, seed = 1) {
  set.seed(seed)
  n_groups <- nrow(counts)
  desired <- matrix(colSums(counts) / k, k, ncol(counts), byrow = TRUE)
  desired_size <- rep(sum(size) / k, k)
  holders <- colSums(counts > 0)
  placed <- rep(FALSE, n_groups)
  fold <- integer(n_groups)
  while (!all(placed)) {
    open <- which(holders > 0)
    rarest <- open[holders[open] == min(holders[open])]
    label <- if (length(rarest) > 1L) rarest[sample.int(length(rarest), 1L)] else rarest
    members <- which(!placed & counts[, label] > 0)
    members <- members[sample.int(length(members))]
    for (i in members) {
      want <- desired[, label]
      best <- which(want == max(want))
      if (length(best) > 1L) {
        room <- desired_size[best]
        best <- best[room == max(room)]
      }
      m <- if (length(best) > 1L) best[sample.int(length(best), 1L)] else best
      fold[i] <- m
      placed[i] <- TRUE
      desired[m, ] <- desired[m, ] - counts[i, ]
      desired_size[m] <- desired_size[m] - size[i]
      holders <- holders - (counts[i, ] > 0)
    }
  }
  fold
}

# The groups x (variable, stratum) count matrix of rows: one column per
# stratum of every variable.
group_label_counts <- function(variables, group) {
  g <- match(group, sort(unique(group)))
  blocks <- lapply(variables, function(v) {
    s <- match(v, sort(unique(v)))
    matrix(tabulate(g + max(g) * (s - 1L), max(g) * max(s)), max(g))
  })
  list(counts = do.call(cbind, blocks), size = tabulate(g), g = g)
}

# Row folds of group-level iterative stratification.
iterative_group_folds <- function(variables, group, k, seed = 1) {
  labels <- group_label_counts(variables, group)
  iterative_stratification(labels$counts, labels$size, k, seed)[labels$g]
}
