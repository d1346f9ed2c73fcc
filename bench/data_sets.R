# Data sets of the benchmarks: strata and group per observation.
#   real_data(): seven data sets of R's recommended package survival, the
#     event or status as stratum and the patient or litter as group;
#   heavy_tailed(), rare_class(), many_strata(), few_sites(): synthetic
#     skewed data, one seed per call; bench_data_sets() all of them, the
#     synthetic kinds as one data set per seed;
#   timing_data(): many rows for timings (as bench/routine_timing.R draws
#     them), groups sorted, 0-based ids.
# Source from the project root: source("bench/data_sets.R").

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
  base <- c(0.80, 0.15, 0.05)
  mix <- rbind(base, c(0.5, 0.4, 0.1), c(0.3, 0.2, 0.5))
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

# n rows in n_groups groups of random sizes (every group at least one row),
# sorted by group; n_strata strata of shares 1/2, 1/4, ... in random order.
timing_data <- function(n, n_groups, n_strata, seed = 1) {
  set.seed(seed)
  group <- sort(c(seq_len(n_groups) - 1L,
                  sample.int(n_groups, n - n_groups, TRUE) - 1L))
  strata <- c(seq_len(n_strata), sample.int(n_strata, n - n_strata, TRUE,
                                            prob = 2^-(seq_len(n_strata)))) - 1L
  list(strata = strata[sample.int(n)], group = group)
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
