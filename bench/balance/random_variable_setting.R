# One random setting of bench/balance/random_variables.R from its seed: 2 to
# 5 variables of 2 to 6 levels with Zipf shares, each constant within groups
# or drawn per row; groups of log-normal, Pareto or uniform sizes; k from 2
# to 20. Returns list(variables, group, k, name).
random_variable_setting <- function(seed) {
  set.seed(seed)
  n_groups <- sample(c(30, 100, 300, 1000, 3000), 1)
  sizes <- sample(c("lognormal", "pareto", "uniform"), 1)
  size <- switch(sizes,
                 lognormal = pmax(1, round(stats::rlnorm(n_groups, 1, 1))),
                 pareto = pmin(5000, ceiling(stats::runif(n_groups)^(-1 / stats::runif(1, 0.9, 2)))),
                 uniform = sample.int(20, n_groups, TRUE))
  group <- rep(seq_len(n_groups), size)
  n_variables <- sample(2:5, 1)
  within <- stats::runif(n_variables) < 0.5
  variables <- lapply(within, function(constant) {
    levels <- sample(2:6, 1)
    share <- seq_len(levels)^-stats::runif(1, 0.5, 2.5)
    letters[if (constant) sample(levels, n_groups, TRUE, share)[group] else
      sample(levels, length(group), TRUE, share)]
  })
  names(variables) <- paste0("v", seq_len(n_variables))
  k <- min(sample(c(2, 3, 5, 10, 20), 1), n_groups - 1)
  list(variables = variables, group = group, k = k,
       name = sprintf("%s sizes, %d groups, %d variables (%d constant in groups)",
                      sizes, n_groups, n_variables, sum(within)))
}
