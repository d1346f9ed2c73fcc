# Settings of the balance benchmark (bench/balance/run.R). Each setting is a
# list of strata (one variable) or variables (a data frame, several), group
# and the numbers of folds. Source from the project root.
source("bench/data_sets.R")
source("bench/strata_variables/data.R")

# The group sizes of bench/suite/make_data.R: Pareto, shape 1.5.
local({
  interactive <- function() TRUE
  source("bench/suite/make_data.R", local = TRUE)
  suite_group_sizes <<- group_sizes
  suite_data <<- function(n_rows, n_groups, n_strata, seed) {
    dir <- tempfile("suite")
    make_data(n_rows, n_groups, n_strata, seed, dir)
    read <- function(name) readBin(file.path(dir, name), "integer", n_rows, 4L, endian = "little")
    on.exit(unlink(dir, recursive = TRUE))
    list(strata = read("strata.i32"), group = read("group.i32"))
  }
})

# Heavy tails: n rows in n_groups groups of Pareto(1.5) sizes (the largest
# group often above a fold's share), each group drawing its rows' strata
# from its own Dirichlet(0.5) mix of n_strata strata.
pareto_dirichlet <- function(seed, n = 20000, n_groups = 500, n_strata = 8) {
  set.seed(seed)
  size <- suite_group_sizes(n, n_groups)
  mix <- matrix(stats::rgamma(n_groups * n_strata, 0.5), n_groups)
  mix <- mix / rowSums(mix)
  group <- rep(seq_len(n_groups), size)
  strata <- unlist(lapply(seq_len(n_groups), function(j)
    sample.int(n_strata, size[j], TRUE, mix[j, ])))
  list(strata = strata, group = group)
}

# Many strata of Zipf shares with few rows each: 200 strata, 3000 groups.
many_rare_strata <- function(seed, n_groups = 3000, n_strata = 200) {
  set.seed(seed)
  size <- ceiling(stats::rlnorm(n_groups, 1, 1))
  group <- rep(seq_len(n_groups), size)
  strata <- sample.int(n_strata, length(group), TRUE, prob = seq_len(n_strata)^-1.1)
  list(strata = strata, group = group)
}

single_settings <- function() {
  real <- real_data()
  s <- list()
  add <- function(name, d, k) s[[length(s) + 1L]] <<- c(list(name = name, k = k), d)
  for (name in c("colon", "pbcseq", "cgd", "rats", "retinopathy", "nafld3", "bladder1")) {
    for (k in c(5L, 10L)) add(name, real[[name]], k)
  }
  for (seed in 1:8) {
    d <- pareto_dirichlet(seed)
    for (k in c(5L, 10L)) add(sprintf("pareto_dirichlet_%d", seed), d, k)
  }
  suite <- suite_data(1e5, 1e3, 5L, 1L)
  for (k in c(5L, 10L)) add("suite_1e5_rows_1e3_groups", suite, k)
  for (seed in 1:3) {
    ht <- heavy_tailed(seed)
    for (k in c(5L, 10L)) add(sprintf("heavy_tailed_%d", seed), ht, k)
  }
  for (seed in 1:2) {
    for (k in c(5L, 10L)) add(sprintf("many_strata_%d", seed), many_strata(seed), k)
    for (k in c(5L, 10L)) add(sprintf("rare_class_%d", seed), rare_class(seed), k)
    for (k in c(5L, 10L)) add(sprintf("many_rare_strata_%d", seed), many_rare_strata(seed), k)
  }
  # k near the number of groups: 30 sites at k = 10, 20 and 25.
  for (seed in 1:3) {
    for (k in c(10L, 20L, 25L)) add(sprintf("few_sites_%d", seed), few_sites(seed), k)
  }
  s
}

several_settings <- function() {
  sets <- c(real_variable_sets(), list(multilabel40 = multi_label_set()))
  s <- list()
  for (name in names(sets)) {
    d <- sets[[name]]
    variables <- if (is.matrix(d$variables)) as.data.frame(d$variables) else d$variables
    if (name == "pbcseq") {
      # complete cases of the variables
      keep <- stats::complete.cases(survival::pbcseq[names(variables)])
      variables <- variables[keep, , drop = FALSE]
      d$group <- d$group[keep]
    }
    for (k in c(5L, 10L)) {
      s[[length(s) + 1L]] <- list(name = name, k = k, variables = variables, group = d$group)
    }
  }
  s
}
