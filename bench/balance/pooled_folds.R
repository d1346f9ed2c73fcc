# Several variables pooled into one: every variable's levels become strata of
# one variable, passed through the counts entry (one row per group and
# level), as a user would pool them. Labels sort by variable first, so the
# pooled strata keep the variables' order. Returns one fold id per row.
pooled_folds <- function(variables, group, k, ...) {
  cells <- do.call(rbind, lapply(seq_along(variables), function(v) {
    data.frame(group = group, stratum = sprintf("%03d:%s", v, variables[[v]]), n = 1)
  }))
  counts <- stats::aggregate(n ~ group + stratum, data = cells, FUN = sum)
  folds <- stratified_group_folds_counts(counts, group, stratum, n, k = k, ...)
  folds$fold[match(group, folds$group)]
}
