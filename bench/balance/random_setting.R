# One random setting of bench/balance/random_settings.R from its seed: group
# sizes Pareto, log-normal or uniform; strata constant or mixed within
# groups, with Zipf shares; k from 2 up to the number of groups. Returns
# list(strata, group, k, name).
random_setting <- function(seed) {
  set.seed(seed)
  sizes <- sample(c("pareto", "lognormal", "uniform"), 1)
  n_groups <- sample(c(15, 40, 100, 300, 1000, 3000), 1)
  n_strata <- sample(c(2, 3, 5, 8, 20, 50), 1)
  shape <- stats::runif(1, 0.9, 2.5)
  size <- switch(sizes,
                 pareto = pmin(ceiling(stats::runif(n_groups)^(-1 / shape)), 20000),
                 lognormal = ceiling(stats::rlnorm(n_groups, 1, stats::runif(1, 0.5, 2))),
                 uniform = sample(1:10, n_groups, TRUE))
  share <- seq_len(n_strata)^-stats::runif(1, 0, 2.5)
  alpha <- stats::runif(1, 0.1, 2)
  mixed <- stats::runif(1) < 0.5
  strata <- unlist(lapply(size, function(m) {
    if (!mixed) return(rep(sample(n_strata, 1, prob = share), m))
    mix <- stats::rgamma(n_strata, alpha) * share
    sample(n_strata, m, TRUE, if (sum(mix) > 0) mix else share)
  }))
  group <- sample(n_groups)[rep(seq_len(n_groups), size)]
  k <- min(n_groups, sample(c(2, 3, 5, 10, 20, if (n_groups <= 300) c(max(2, n_groups %/% 2), n_groups)), 1))
  # scikit-learn refuses more folds than the largest stratum has members
  k <- max(2, min(k, max(tabulate(strata))))
  list(strata = strata, group = group, k = k,
       name = sprintf("%s sizes%s, %d groups, %d strata%s", sizes,
                      if (sizes == "pareto") sprintf(" (shape %.2f)", shape) else "",
                      n_groups, n_strata, if (mixed) " mixed in groups" else ""))
}
