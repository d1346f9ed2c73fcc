# A lower bound on the criterion (fold_balance()'s, one variable) of every
# placement of whole groups into k folds whose fold sizes lie at most
# max_range apart. Source from the project root.
#
# Take any group g and call its fold the first. Averaging the other k - 1
# folds' counts over their permutations lowers no stratum's sd (the sd is
# convex and blind to the order of the folds) and widens no range of sizes,
# so some placement of counts, not of whole groups, with the first fold's
# counts a and the others' (T - a) / (k - 1) each does at least as well. Its
# criterion is mean_s |a_s - T_s / k| sqrt(k) / ((k - 1) T_s), its range of
# sizes |F - (N - F) / (k - 1)| with F = sum(a); a_s is at least g's count
# and at most T_s. The least criterion over such a is a linear programme of
# one constraint, solved exactly: each a_s as close to T_s / k as g allows,
# then, if F lies outside the allowed interval, the strata of the largest
# totals (the cheapest per row) move first. The bound is the largest over
# the groups.
size_floor <- function(strata, group, k, max_range) {
  strata <- as.factor(strata)
  counts <- unclass(table(group, strata))
  totals <- colSums(counts)
  n <- sum(totals)
  mean_count <- totals / k
  cost <- sqrt(k) / ((k - 1) * totals * length(totals))  # per row off T_s / k
  upper <- (n + (k - 1) * max_range) / k  # the first fold's size F
  lower <- (n - (k - 1) * max_range) / k
  cheapest_first <- order(cost)
  one_group <- function(held) {
    a <- pmax(held, mean_count)
    size <- sum(a)
    extra <- 0
    if (size > upper) {
      room <- (a - held)[cheapest_first]  # rows that can leave, down to g's own
      if (sum(room) < size - upper) return(Inf)
      take <- pmin(room, pmax(0, (size - upper) - c(0, cumsum(room)[-length(room)])))
      extra <- sum(take * cost[cheapest_first])
    } else if (size < lower) {
      room <- (totals - a)[cheapest_first]
      take <- pmin(room, pmax(0, (lower - size) - c(0, cumsum(room)[-length(room)])))
      extra <- sum(take * cost[cheapest_first])
    }
    sum(abs(a - mean_count) * cost) + extra
  }
  max(vapply(seq_len(nrow(counts)), function(g) one_group(counts[g, ]), 1))
}
