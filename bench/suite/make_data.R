# Writes one synthetic data set for the benchmark suite as raw little-endian
# int32 files that R and Python both read without parsing:
#   strata.i32          stratum of each row, 1..strata
#   group.i32           group of each row, 1..groups, in random row order
#   group_stratum.i32   majority stratum of each group (indexed by group id),
#                       for peers that need strata constant within a group
# Usage: Rscript bench/suite/make_data.R ROWS GROUPS STRATA SEED DIR
#
# Group sizes are Pareto-distributed (shape 1.5, so a few groups hold many
# rows). Each group draws a main stratum from skewed class shares (Zipf,
# exponent 1.5); 70% of its rows take that stratum and the rest are drawn from
# the overall shares, so strata vary within groups.

group_sizes <- function(n_rows, n_groups, shape = 1.5) {
  weight <- (1 - stats::runif(n_groups))^(-1 / shape)
  extra <- floor(weight * ((n_rows - n_groups) / sum(weight)))
  # The floors lose fewer than n_groups rows: give one each to random groups.
  short <- n_rows - n_groups - sum(extra)
  extra <- extra + tabulate(sample.int(n_groups, short), n_groups)
  as.integer(1 + extra)
}

stratum_shares <- function(n_strata, exponent = 1.5) {
  share <- seq_len(n_strata)^-exponent
  share / sum(share)
}

# Majority stratum of each group, counted in one strata x groups table.
majority_stratum <- function(strata, group, n_strata, n_groups) {
  counts <- tabulate((group - 1L) * n_strata + strata, n_strata * n_groups)
  at <- seq.int(1, by = n_strata, length.out = n_groups)
  best <- rep.int(1L, n_groups)
  best_count <- counts[at]
  for (s in seq_len(n_strata)[-1L]) {
    count <- counts[at + (s - 1L)]
    better <- count > best_count
    best[better] <- s
    best_count[better] <- count[better]
  }
  best
}

write_int32 <- function(x, path) {
  con <- file(path, "wb")
  on.exit(close(con))
  writeBin(as.integer(x), con, size = 4L, endian = "little")
}

make_data <- function(n_rows, n_groups, n_strata, seed, dir) {
  set.seed(seed)
  size <- group_sizes(n_rows, n_groups)
  share <- stratum_shares(n_strata)
  main <- sample.int(n_strata, n_groups, replace = TRUE, prob = share)
  label <- sample.int(n_groups)  # ids unrelated to size or stratum
  strata <- rep.int(main, size)
  mixed <- which(stats::runif(n_rows) >= 0.7)
  strata[mixed] <- sample.int(n_strata, length(mixed), replace = TRUE, prob = share)
  rm(mixed, main)
  group <- rep.int(label, size)
  rm(size, label)
  rows <- sample.int(n_rows)
  group <- group[rows]
  strata <- strata[rows]
  rm(rows)
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  write_int32(strata, file.path(dir, "strata.i32"))
  write_int32(group, file.path(dir, "group.i32"))
  write_int32(majority_stratum(strata, group, n_strata, n_groups),
              file.path(dir, "group_stratum.i32"))
}

if (!interactive()) {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) != 5L) {
    stop("usage: Rscript make_data.R ROWS GROUPS STRATA SEED DIR", call. = FALSE)
  }
  make_data(n_rows = as.numeric(args[1]), n_groups = as.integer(as.numeric(args[2])),
            n_strata = as.integer(args[3]), seed = as.integer(args[4]),
            dir = args[5])
}
