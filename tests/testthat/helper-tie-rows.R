# A small fixture for the tests of the entries that count groups.

# 30 groups of 1 to 4 rows in 3 strata. Groups g and g + 6 have the same size
# and the same stratum mix, so many groups tie and only their labels order
# them. The rows come in a scrambled order.
tie_rows <- function() {
  size <- rep(c(3L, 1L, 2L, 4L, 2L, 3L), 5L)
  group <- rep(seq_along(size), size)
  within <- sequence(size)
  stratum <- (group * 7L + within) %% 3L + 1L
  scramble <- order((seq_along(group) * 37L) %% 83L)
  data.frame(group = group[scramble], stratum = stratum[scramble])
}
