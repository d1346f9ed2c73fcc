# The data sets of the README's comparisons: seven of the survival package
# (event or status as stratum, patient or litter as group) and three kinds of
# synthetic skewed data, the same as bench/ordering/compare_orders.R uses,
# and one more synthetic kind of few large, unlike groups.
# Each is list(strata, group); the synthetic kinds come as one per seed.

real_data <- function() {
  sv <- function(name) getExportedValue("survival", name)
  list(
    colon = with(sv("colon"), list(strata = status, group = id)),
    pbcseq = with(sv("pbcseq"), list(strata = status, group = id)),
    rats = with(sv("rats"), list(strata = status, group = litter)),
    bladder1 = with(sv("bladder1"), list(strata = status, group = id)),
    cgd = with(sv("cgd"), list(strata = status, group = id)),
    retinopathy = with(sv("retinopathy"), list(strata = status, group = id)),
    nafld3 = with(sv("nafld3"), list(strata = event, group = id))
  )
}

# Heavy-tailed group sizes (Pareto), three strata of 80/15/5 % whose mix
# varies from group to group.
heavy_tailed <- function(seed, n_groups = 3000) {
  set.seed(seed)
  size <- pmin(ceiling(runif(n_groups)^(-1 / 1.2)), 2000)
  mix <- rbind(c(0.80, 0.15, 0.05), c(0.5, 0.4, 0.1), c(0.3, 0.2, 0.5))
  kind <- sample(3, n_groups, replace = TRUE, prob = c(0.7, 0.2, 0.1))
  group <- rep(seq_len(n_groups), size)
  strata <- unlist(lapply(seq_len(n_groups), function(j)
    sample(3, size[j], replace = TRUE, prob = mix[kind[j], ])))
  list(strata = strata, group = group)
}

# A rare class (about 1 %) held by a few groups only.
rare_class <- function(seed, n_groups = 5000) {
  set.seed(seed)
  size <- 1 + rgeom(n_groups, 0.3)
  carrier <- runif(n_groups) < 0.05
  group <- rep(seq_len(n_groups), size)
  strata <- as.integer(runif(length(group)) < ifelse(carrier, 0.2, 0)[group])
  list(strata = strata, group = group)
}

# Twenty strata of Zipf frequencies, log-normal group sizes.
many_strata <- function(seed, n_groups = 2000) {
  set.seed(seed)
  size <- ceiling(rlnorm(n_groups, 1, 1))
  group <- rep(seq_len(n_groups), size)
  own <- sample(20, n_groups, replace = TRUE, prob = 1 / (1:20))
  strata <- ifelse(runif(length(group)) < 0.7, own[group],
                   sample(20, length(group), replace = TRUE, prob = 1 / (1:20)))
  list(strata = strata, group = group)
}

# Few large groups of distinct sizes and mixes (30 sites of 50 to 500 rows),
# where no two groups are alike: the hard case for cheap randomisation.
few_sites <- function(seed, n_groups = 30) {
  set.seed(seed)
  size <- round(exp(runif(n_groups, log(50), log(500))))
  mix <- matrix(rexp(3 * n_groups), n_groups) * rep(c(6, 3, 1), each = n_groups)
  group <- rep(seq_len(n_groups), size)
  strata <- unlist(lapply(seq_len(n_groups), function(j)
    sample(3, size[j], replace = TRUE, prob = mix[j, ])))
  list(strata = strata, group = group)
}

bench_data_sets <- function(seeds = 1:3) {
  c(real_data(),
    list(heavy_tailed = lapply(seeds, heavy_tailed),
         rare_class = lapply(seeds, rare_class),
         many_strata = lapply(seeds, many_strata),
         few_sites = lapply(seeds, few_sites)))
}
