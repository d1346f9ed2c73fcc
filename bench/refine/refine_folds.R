# What the refinement after placement gains and costs, for both methods.
#
# quality: on the data of the comparison of placement orders (seven survival
#   data sets; heavy-tailed, rare-class and many-strata synthetic data, mean
#   of three seeds) at k = 3, 5, 10: the floor of fold_balance(), the
#   criterion of each method without and with refinement (x 1000), and the
#   range of fold sizes (observations) without and with it.
# timing: on the timing data (bench/data_sets.R) with n rows, the processor
#   seconds of the engine's steps, each timed on its own in native code
#   (bench/refine/engine_timing.cpp, compiled here with Rcpp::sourceCpp()):
#   building the groups' counts, the default order, the placement and the
#   refinement; fastest of three runs. With the criterion before and after
#   refinement against the floor. Two shapes: n/10 groups of 3 strata (as
#   bench/routine_timing.R) and n/3 groups of 6 strata (small groups, many
#   distinct stratum counts).
#
# Run from the project root after tools/setup.R:
#   Rscript bench/refine/refine_folds.R quality
#   Rscript bench/refine/refine_folds.R timing 1e6 1e7
library(quorvel)
source("bench/data_sets.R")
args <- commandArgs(trailingOnly = TRUE)
what <- if (length(args) > 0) args[1] else "quality"

folds_of <- function(d, k, method, refine) {
  suppressWarnings(quorvel:::group_folds(d$strata, d$group, k, method,
                                         refine = refine))
}

# floor, then per method: criterion plain, refined; size range plain, refined
measure <- function(d, k) {
  out <- c(floor = NA)
  for (method in c("balance", "greedy")) {
    for (refine in c(FALSE, TRUE)) {
      b <- fold_balance(folds_of(d, k, method, refine), d$strata)
      tag <- paste0(method, if (refine) " refined" else "")
      out[["floor"]] <- 1000 * b$floor
      out[[paste(tag, "criterion")]] <- 1000 * b$criterion
      out[[paste(tag, "range")]] <- diff(b$size_range)
    }
  }
  out
}

quality <- function() {
  data_sets <- c(real_data(),
                 list(heavy_tailed = lapply(1:3, heavy_tailed),
                      rare_class = lapply(1:3, rare_class),
                      many_strata = lapply(1:3, many_strata)))
  rows <- list()
  for (name in names(data_sets)) {
    d <- data_sets[[name]]
    for (k in c(3L, 5L, 10L)) {
      m <- if (!is.null(d$strata)) measure(d, k)
           else rowMeans(sapply(d, measure, k = k))
      rows[[sprintf("%s | %d", name, k)]] <- m
    }
  }
  tab <- do.call(rbind, rows)
  crit <- c("balance criterion", "balance refined criterion",
            "greedy criterion", "greedy refined criterion")
  ranges <- c("balance range", "balance refined range", "greedy range",
              "greedy refined range")
  cat("| data | k | floor | balance | refined | greedy | refined |",
      "size range balance | refined | greedy | refined |\n")
  cat("|", paste(rep("---", 11), collapse = " | "), "|\n")
  for (i in seq_len(nrow(tab))) {
    at_floor <- function(x) {
      v <- formatC(x, format = "f", digits = 3)
      if (x <= tab[i, "floor"] * (1 + 1e-9)) paste0("**", v, "**") else v
    }
    cat("|", rownames(tab)[i], "|", formatC(tab[i, "floor"], format = "f", digits = 3),
        "|", paste(vapply(tab[i, crit], at_floor, ""), collapse = " | "),
        "|", paste(trimws(formatC(tab[i, ranges], format = "fg", digits = 3)), collapse = " | "),
        "|\n")
  }
  worse <- tab[, "balance refined criterion"] > pmin(tab[, "balance criterion"], tab[, "greedy criterion"]) * (1 + 1e-9) |
    tab[, "greedy refined criterion"] > pmin(tab[, "balance criterion"], tab[, "greedy criterion"]) * (1 + 1e-9)
  cat(sprintf("\nRefined above the better plain rule: %s\n",
              if (any(worse)) paste(rownames(tab)[worse], collapse = ", ") else "none"))
}

# engine_timing() from bench/refine/engine_timing.cpp, compiled against the
# package's sources.
load_engine_timing <- function() {
  dir <- file.path(tempdir(), "engine_timing")
  dir.create(dir, showWarnings = FALSE)
  sources <- list.files("src/engine", pattern = "\\.(h|cpp)$", full.names = TRUE)
  file.copy(c(sources, "bench/refine/engine_timing.cpp"), dir, overwrite = TRUE)
  Sys.setenv(PKG_CXXFLAGS = "-ffp-contract=off",
             PKG_CPPFLAGS = "-DARMA_64BIT_WORD=1 -DARMA_DONT_USE_OPENMP")
  Rcpp::sourceCpp(file.path(dir, "engine_timing.cpp"), env = globalenv())
}

timing <- function(sizes) {
  load_engine_timing()
  cat("| rows | groups | strata | k | method | counts s | order s | placement s |",
      "refinement s | refinement / placement | floor | criterion | refined |\n")
  cat("|", paste(rep("---", 13), collapse = " | "), "|\n")
  for (n in sizes) {
    for (shape in list(c(10, 3), c(3, 6))) {
      d <- timing_data(n, round(n / shape[1]), shape[2])
      s <- d$strata + 1L
      g <- d$group + 1L
      for (k in c(3L, 5L, 10L)) {
        for (method in c("balance", "greedy")) {
          runs <- lapply(1:3, function(i) {
            gc()
            engine_timing(s, g, max(s), max(g), k, method)
          })
          seconds <- do.call(pmin, lapply(runs, `[[`, "seconds"))
          b0 <- fold_balance(runs[[1]]$before[g], s)
          b1 <- fold_balance(runs[[1]]$after[g], s)
          cat(sprintf("| %.0e | %.0e | %d | %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.3g | %.3g | %.3g |\n",
                      n, max(g), max(s), k, method, seconds[["counts"]],
                      seconds[["order"]], seconds[["place"]], seconds[["refine"]],
                      seconds[["refine"]] / seconds[["place"]], b0$floor,
                      b0$criterion, b1$criterion))
        }
      }
    }
  }
}

if (what == "quality") quality() else timing(as.numeric(args[-1]))
