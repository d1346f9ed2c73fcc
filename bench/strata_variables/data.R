# Data sets of the several-variables benchmark: each a list of
#   variables: a data frame, one stratification variable per column (missing
#     values made a level of their own, "NA");
#   group: the group (patient) of each row.
# Source from the project root: source("bench/strata_variables/data.R").

with_missing_level <- function(data) {
  data[] <- lapply(data, function(x) {
    x <- as.character(x)
    x[is.na(x)] <- "NA"
    x
  })
  data
}

# Three data sets of R's recommended package survival, several
# stratification variables each: the outcome and the covariates one would
# want spread over the folds.
real_variable_sets <- function() {
  sv <- function(name) getExportedValue("survival", name)
  pbc <- sv("pbcseq")
  colon <- sv("colon")
  cgd <- sv("cgd")
  list(
    pbcseq = list(variables = with_missing_level(
                    pbc[c("status", "edema", "ascites", "hepato", "spiders")]),
                  group = pbc$id),
    colon = list(variables = with_missing_level(
                   colon[c("status", "rx", "sex", "differ", "extent", "node4",
                           "obstruct", "adhere")]),
                 group = colon$id),
    cgd = list(variables = with_missing_level(
                 cgd[c("status", "treat", "sex", "inherit", "steroids",
                       "propylac", "hos.cat")]),
               group = cgd$id)
  )
}

# A multi-label outcome: 40 labels whose frequencies follow a power law
# (label j in about 0.5 j^-1.2 of the rows: from one row in two down to one
# in 170), in groups of log-normal size. Labels cluster within groups: each
# group carries its own rate of each label, the label's frequency times a
# gamma factor of mean 1. Returns the labels as a logical matrix.
multi_label_set <- function(seed = 1, n_groups = 2000, n_labels = 40) {
  set.seed(seed)
  size <- ceiling(rlnorm(n_groups, 1, 0.8))
  group <- rep(seq_len(n_groups), size)
  frequency <- 0.5 * seq_len(n_labels)^-1.2
  rate <- pmin(outer(rep(1, n_groups), frequency) *
                 matrix(rgamma(n_groups * n_labels, 0.5, 0.5), n_groups), 1)
  labels <- matrix(runif(length(group) * n_labels) < rate[group, ],
                   length(group), n_labels,
                   dimnames = list(NULL, sprintf("label%02d", seq_len(n_labels))))
  list(variables = labels, group = group)
}

# Many rows for timings: n rows in n_groups groups of random sizes (every
# group at least one row), and n_variables variables of 2 to 5 levels, each
# row's level drawn with unequal shares and a tilt per group, so that groups
# differ.
timing_variable_set <- function(n = 1e6, n_groups = 1e5, n_variables = 10,
                                seed = 1) {
  set.seed(seed)
  group <- c(seq_len(n_groups), sample.int(n_groups, n - n_groups, replace = TRUE))
  group <- sort(group)
  levels <- rep_len(2:5, n_variables)
  variables <- lapply(levels, function(m) {
    tilt <- sample.int(m, n_groups, replace = TRUE)
    own <- runif(n) < 0.5
    ifelse(own, tilt[group], sample.int(m, n, replace = TRUE, prob = 2^-(seq_len(m))))
  })
  names(variables) <- sprintf("v%02d", seq_len(n_variables))
  list(variables = as.data.frame(variables), group = group)
}
