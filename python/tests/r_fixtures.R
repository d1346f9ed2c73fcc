# Writes inputs and the R package's folds for the Python tests, which read
# them and compare Python's folds (R's minus one) on the same data.
# Usage: Rscript python/tests/r_fixtures.R DIR
#
# Per case:
#   <case>_data.csv   the strata columns and `group`, as R holds them
#   <case>_types.csv  per column its kind (numeric, character, logical,
#                     factor) and, for a factor, its levels joined by "|"
#   <case>_folds.csv  one column of folds per setting, named
#                     method_refine_k (e.g. balance_TRUE_5)
# counts_*.csv: a counts table and R's stratified_group_folds_counts().
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1L) stop("usage: Rscript r_fixtures.R DIR", call. = FALSE)
dir <- args[[1L]]
dir.create(dir, showWarnings = FALSE, recursive = TRUE)

column_type <- function(x) {
  if (is.factor(x)) "factor" else if (is.logical(x)) "logical" else
    if (is.numeric(x)) "numeric" else "character"
}

write_table <- function(x, name) {
  utils::write.csv(x, file.path(dir, name), row.names = FALSE, fileEncoding = "UTF-8")
}

# Several variables go through the entry when it takes a data frame, else
# through the same steps the entries take: the variables, their dense ids
# and the engine.
folds_of <- function(strata, group, k, method, refine) {
  if (!is.data.frame(strata)) {
    return(stratified_group_folds(strata, group, k, method = method, refine = refine))
  }
  entry <- tryCatch(stratified_group_folds(strata, group, k, method = method,
                                           refine = refine),
                    error = function(e) NULL)
  if (!is.null(entry)) return(entry)
  variables <- quorvel:::strata_variables(strata, call = NULL)
  ids <- lapply(variables, function(x) quorvel:::dense_ids(x)$id)
  g <- quorvel:::dense_ids(group)$id
  .Call(quorvel:::`_quorvel_engine_row_folds`, unname(ids), g,
        vapply(ids, max, integer(1)), max(g), k, method, NULL, refine, 0.01, NULL)
}

write_case <- function(name, strata, group, settings) {
  data <- if (is.data.frame(strata)) strata else data.frame(y = strata)
  types <- data.frame(column = names(data),
                      type = vapply(data, column_type, character(1)),
                      levels = vapply(data, function(x) {
                        if (is.factor(x)) paste(levels(x), collapse = "|") else ""
                      }, character(1)))
  data$group <- group
  types <- rbind(types, data.frame(column = "group", type = column_type(group),
                                   levels = if (is.factor(group)) paste(levels(group), collapse = "|") else ""))
  folds <- list()
  for (i in seq_len(nrow(settings))) {
    s <- settings[i, ]
    folds[[sprintf("%s_%s_%d", s$method, s$refine, s$k)]] <-
      folds_of(strata, group, s$k, s$method, s$refine)
  }
  write_table(data, paste0(name, "_data.csv"))
  write_table(types, paste0(name, "_types.csv"))
  write_table(as.data.frame(folds), paste0(name, "_folds.csv"))
}

all_settings <- function(k = 5) {
  expand.grid(method = c("balance", "greedy"), refine = c(TRUE, FALSE), k = k,
              stringsAsFactors = FALSE)
}

colon <- survival::colon
write_case("colon_status", colon$status, colon$id, all_settings(c(3, 5, 10)))
write_case("colon_rx", colon$rx, colon$id, all_settings())

pbcseq <- survival::pbcseq
write_case("pbcseq_status", pbcseq$status, pbcseq$id, all_settings(c(5, 10)))

# Labels of every kind: strings that sort differently by code point than in
# a natural locale, numbers (negative, fractional), booleans, a factor whose
# levels are not in alphabetical order and include an unused one.
set.seed(20261216)
n <- 900
n_groups <- 150
group_number <- sample(c(-3.5, seq_len(n_groups - 1) * 7), n, replace = TRUE)
group_string <- c("b", "B", "a10", "a9", "\u00e9t\u00e9", "Zed", "zed", "_x",
                  sprintf("g%03d", seq_len(n_groups - 8)))[match(group_number, sort(unique(group_number)))]
strings <- sample(c("no", "No", "yes", "\u00fcber", "10", "9"), n, replace = TRUE,
                  prob = c(0.4, 0.1, 0.2, 0.1, 0.1, 0.1))
numbers <- sample(c(-2, -0.5, 0, 1.25, 3), n, replace = TRUE, prob = c(0.1, 0.2, 0.4, 0.2, 0.1))
booleans <- stats::runif(n) < 0.3
categories <- factor(sample(c("low", "mid", "high"), n, replace = TRUE, prob = c(0.5, 0.3, 0.2)),
                     levels = c("high", "unused", "mid", "low"))
write_case("synthetic_strings", strings, group_string, all_settings(c(4, 7)))
write_case("synthetic_numbers", numbers, group_number, all_settings())
write_case("synthetic_booleans", booleans, group_string, all_settings())
write_case("synthetic_factor", categories, group_number, all_settings())
# As many folds as groups: each group a fold of its own, in label order.
write_case("one_group_per_fold", strings[1:40], group_string[1:40],
           all_settings(length(unique(group_string[1:40]))))

# Several stratification variables, each balanced on its own (the visits
# where all are known); bili, continuous, is binned at its quantiles.
variables <- c("status", "edema", "ascites", "hepato", "spiders", "bili")
known <- stats::complete.cases(pbcseq[variables])
suppressMessages(write_case("pbcseq_variables", pbcseq[known, variables],
                            pbcseq$id[known], all_settings()))
write_case("synthetic_variables",
           data.frame(strings = strings, booleans = booleans, categories = categories),
           group_string, all_settings())

# The counts entry.
counts <- stats::aggregate(n ~ id + status, data = transform(colon, n = 1), FUN = sum)
write_table(counts, "counts_colon.csv")
for (method in c("balance", "greedy")) {
  folds <- stratified_group_folds_counts(counts, id, status, n, k = 5, method = method)
  write_table(folds, sprintf("counts_colon_%s.csv", method))
}
# The report of fold_balance() on the colon folds.
folds <- stratified_group_folds(colon$status, colon$id, 5)
balance <- fold_balance(folds, colon$status, colon$id)
write_table(data.frame(criterion = sprintf("%.17g", balance$criterion),
                       floor = sprintf("%.17g", balance$floor),
                       smallest = balance$size_range[1], largest = balance$size_range[2],
                       groups = paste(balance$per_fold$groups, collapse = "|")),
            "balance_colon.csv")
# The report of several variables: each variable's criterion and floor, and
# their means.
strata <- pbcseq[known, variables]
folds <- suppressMessages(folds_of(strata, pbcseq$id[known], 5, "balance", TRUE))
balance <- suppressMessages(fold_balance(folds, strata, pbcseq$id[known]))
write_table(data.frame(
  variable = c(names(balance$variables), "overall"),
  criterion = sprintf("%.17g", c(vapply(balance$variables, `[[`, 0, "criterion"),
                                 balance$criterion)),
  floor = sprintf("%.17g", c(vapply(balance$variables, `[[`, 0, "floor"), balance$floor))),
  "balance_pbcseq_variables.csv")
write_table(data.frame(stratum = colnames(balance$counts)),
            "balance_pbcseq_variables_strata.csv")
# A continuous variable: R's bins (quantiles of type 7, intervals closed on
# the right) for two numbers of bins, and the folds of it as a one-column
# data frame, which R bins.
bili <- pbcseq$bili
write_table(data.frame(
  x = sprintf("%.17g", bili),
  bins4 = suppressMessages(quorvel:::bin_if_continuous(bili, "bili", 4L)),
  bins10 = suppressMessages(quorvel:::bin_if_continuous(bili, "bili", 10L))),
  "bins_bili.csv")
suppressMessages(write_case("pbcseq_bili", pbcseq["bili"], pbcseq$id, all_settings()))

# The fixed holdout of stratified_group_initial_split(): the strata, the
# groups and the test set's rows (from 1).
holdouts <- list(
  colon = list(data = data.frame(y = colon$status, group = colon$id), prop = 0.8),
  pbcseq = list(data = data.frame(y = pbcseq$status, group = pbcseq$id), prop = 0.7),
  large_group = list(data = data.frame(y = rep(c("a", "b"), 500),
                                       group = c(rep(0L, 300), rep(1:70, each = 10))),
                     prop = 0.8))
for (name in names(holdouts)) {
  h <- holdouts[[name]]
  split <- stratified_group_initial_split(h$data, "group", prop = h$prop, strata = "y")
  data <- h$data
  data$test <- seq_len(nrow(data)) %in% rsample::complement(split)
  data$test_size <- 1 - h$prop
  write_table(data, sprintf("holdout_%s.csv", name))
  balance <- fold_balance(split)
  write_table(data.frame(criterion = sprintf("%.17g", balance$criterion),
                         floor = sprintf("%.17g", balance$floor)),
              sprintf("holdout_%s_balance.csv", name))
}
writeLines("done", file.path(dir, "done"))
