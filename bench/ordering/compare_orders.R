# Compares candidate orders in which groups are placed, for both methods of
# stratified_group_folds(), on real data sets shipped with R's recommended
# package survival and on synthetic skewed data. Prints, per method, the
# balance criterion of fold_balance() (mean sd of stratum shares across folds,
# x 1000; smaller is better) and the spread of fold sizes (range over mean, %).
#
# Run from the project root after tools/setup.R:
#   Rscript bench/ordering/compare_orders.R          # summary over k = 3, 5, 10
#   Rscript bench/ordering/compare_orders.R 5        # every data set at k = 5
# Takes under a minute.
library(quorvel)
args <- commandArgs(trailingOnly = TRUE)
detail <- length(args) > 0
ks <- if (detail) as.integer(args) else c(3L, 5L, 10L)

source("bench/data_sets.R")  # real_data(), heavy_tailed(), rare_class(), many_strata()

# --- candidate orders, from group-level keys only ---------------------------
group_stats <- quorvel:::group_statistics
candidate_orders <- function(s, g, n_groups, k) {
  st <- group_stats(s, g, n_groups, k)
  n <- length(s)
  expected <- tabulate(s) / k
  share <- tabulate(s) / n
  # sum_s (c_g[s] - size * share[s])^2, from rss = |c_g - expected|^2
  own_sq <- st$rss + 2 * st$dot - sum(expected^2)
  skew <- own_sq - 2 * st$size * st$dot * k / n + st$size^2 * sum(share^2)
  label <- st$min_key
  list(
    label = seq_len(n_groups),
    size = order(-st$size, label, method = "radix"),
    rss = order(-st$rss, label, method = "radix"),
    size_rss = order(-st$size, -st$rss, label, method = "radix"),
    skew = order(-skew, label, method = "radix"),
    size_skew = order(-st$size, -skew, label, method = "radix"),
    mix_skew = order(-skew / st$size^2, -st$size, label, method = "radix")
  )
}

measure <- function(folds, strata) {
  b <- fold_balance(folds, strata)
  c(criterion = 1000 * b$criterion, spread = 100 * b$size_spread)
}

evaluate <- function(d, k, n_random = 5) {
  s <- quorvel:::dense_ids(d$strata)$id
  g <- quorvel:::dense_ids(d$group)$id
  orders <- candidate_orders(s, g, max(g), k)
  out <- list()
  for (method in c("balance", "greedy")) {
    for (name in names(orders)) {
      folds <- quorvel:::assign_groups(s, g, k, method, orders[[name]])
      out[[paste(method, name)]] <- measure(folds, s)
    }
    random <- sapply(seq_len(n_random), function(r) {
      set.seed(r)
      measure(quorvel:::assign_groups(s, g, k, method, sample.int(max(g))), s)
    })
    out[[paste(method, "random")]] <- rowMeans(random)
  }
  out
}

data_sets <- c(real_data(),
               list(heavy_tailed = lapply(1:3, heavy_tailed),
                    rare_class = lapply(1:3, rare_class),
                    many_strata = lapply(1:3, many_strata)))

# Per data set, per "method order": c(criterion, spread).
results_for <- function(k) {
  lapply(data_sets, function(d) {
    if (!is.null(d$strata)) return(evaluate(d, k))
    runs <- lapply(d, evaluate, k = k)  # synthetic: mean over three seeds
    lapply(Reduce(function(a, b) Map(`+`, a, b), runs), function(x) x / length(runs))
  })
}

# Data sets x orders for one method and metric, with the geometric mean over
# data sets of each order's value relative to the best order.
metric_table <- function(results, method, metric) {
  keys <- grep(paste0("^", method, " "), names(results[[1]]), value = TRUE)
  tab <- t(sapply(results, function(r) sapply(r[keys], `[[`, metric)))
  colnames(tab) <- sub(paste0(method, " "), "", colnames(tab))
  rel <- tab / apply(tab, 1, min)
  rel[!is.finite(rel)] <- 1  # 0 / 0: every order was perfect
  rbind(tab, `relative to best (geo. mean)` = exp(colMeans(log(rel))))
}

print_markdown <- function(tab, title, first = "data") {
  cat(sprintf("\n%s\n\n", title))
  cat("|", first, "|", paste(colnames(tab), collapse = " | "), "|\n")
  cat("|", paste(rep("---", ncol(tab) + 1), collapse = " | "), "|\n")
  for (i in seq_len(nrow(tab))) {
    cat("|", rownames(tab)[i], "|",
        paste(formatC(tab[i, ], format = "f", digits = 2), collapse = " | "), "|\n")
  }
}

metric_titles <- c(criterion = "mean sd of stratum shares x 1000",
                   spread = "fold size range, % of the mean fold")
summary <- NULL
for (k in ks) {
  results <- results_for(k)
  for (method in c("balance", "greedy")) {
    for (metric in names(metric_titles)) {
      tab <- metric_table(results, method, metric)
      if (detail) {
        print_markdown(tab, sprintf("### method = \"%s\", %s, k = %d", method,
                                    metric_titles[[metric]], k))
      }
      summary <- rbind(summary, tab[nrow(tab), , drop = FALSE])
      rownames(summary)[nrow(summary)] <- sprintf("%s, %s, k = %d", method, metric, k)
    }
  }
}
print_markdown(summary, "### Each order relative to the best order per data set (geometric mean; 1 = always best)",
               first = "method, metric, k")
