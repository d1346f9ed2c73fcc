# Compares candidate orders in which groups are placed, for both methods of
# stratified_group_folds(), on real data sets shipped with R's recommended
# package survival and on synthetic skewed data. Prints, per method, the
# balance criterion of fold_balance() (mean sd of stratum shares across folds,
# x 1000; smaller is better) and the spread of fold sizes (range over mean, %).
#
# Run from the project root after tools/setup.R:
#   Rscript bench/ordering/compare_orders.R [k]
# k defaults to 5. Takes about a minute.
library(quorvel)
args <- commandArgs(trailingOnly = TRUE)
k <- if (length(args) > 0) as.integer(args[[1]]) else 5L

# --- data: strata and group per observation ---------------------------------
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
results <- lapply(data_sets, function(d) {
  if (!is.null(d$strata)) return(evaluate(d, k))
  runs <- lapply(d, evaluate, k = k)  # synthetic: mean over three seeds
  Reduce(function(a, b) Map(`+`, a, b), runs) |> lapply(function(x) x / length(runs))
})

for (method in c("balance", "greedy")) {
  for (metric in c("criterion", "spread")) {
    keys <- grep(paste0("^", method, " "), names(results[[1]]), value = TRUE)
    tab <- t(sapply(results, function(r) sapply(r[keys], `[[`, metric)))
    colnames(tab) <- sub(paste0(method, " "), "", colnames(tab))
    # geometric mean of each order's value relative to the best per data set
    rel <- tab / apply(tab, 1, min)
    rel[!is.finite(rel)] <- 1
    tab <- rbind(tab, `relative to best (geo. mean)` = exp(colMeans(log(rel))))
    cat(sprintf("\n### method = \"%s\", %s, k = %d\n\n", method,
                if (metric == "criterion") "mean sd of stratum shares x 1000"
                else "fold size range, % of mean", k))
    cat("| data |", paste(colnames(tab), collapse = " | "), "|\n")
    cat("|", paste(rep("---", ncol(tab) + 1), collapse = " | "), "|\n")
    for (i in seq_len(nrow(tab))) {
      cat("|", rownames(tab)[i], "|",
          paste(formatC(tab[i, ], format = "f", digits = 2), collapse = " | "), "|\n")
    }
  }
}
