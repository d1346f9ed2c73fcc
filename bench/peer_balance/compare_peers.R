# Balance of quorvel's folds against scikit-learn's StratifiedGroupKFold and
# rsample's group_vfold_cv(strata =) on the data sets of bench/data_sets.R
# (seven of the survival package, the event or status as stratum and the
# patient or litter as group, and three synthetic skewed kinds), k = 5.
#
# Every fold assignment is scored with fold_balance() on the rows' own
# strata: the criterion (mean over strata of the sd across folds of the
# stratum's share; lower is better) beside the floor that whole counts allow.
# scikit-learn runs without shuffling (its folds are then fixed); rsample
# draws at random, so its figure is the mean of five seeds. rsample needs a
# stratum that is constant within a group: it gets each group's majority
# stratum, and each of its rsets is checked to hold every row out exactly
# once before it is scored (an invalid rset is reported, never scored).
#
# Writes results/peer_balance.csv and results/peer_balance.md here, and the
# README's picture to man/figures/peer_balance.png (where the R documentation
# site finds it too). Run from the project root:
#   Rscript bench/peer_balance/compare_peers.R        # about a minute
suppressPackageStartupMessages(library(quorvel))
source("bench/data_sets.R")
source("bench/suite/sklearn_python.R")

k <- 5L
rsample_seeds <- 1:5
out_dir <- "bench/peer_balance/results"

data_sets <- c(real_data(),
               list(heavy_tailed = heavy_tailed(1), rare_class = rare_class(1),
                    many_strata = many_strata(1)))

criterion_of <- function(folds, d) fold_balance(folds, d$strata, d$group)$criterion

# scikit-learn's folds, one id per row, through Debian's Python.
sklearn_folds <- function(d, python) {
  dir <- tempfile("peer_balance_")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  utils::write.csv(data.frame(strata = as.integer(factor(d$strata)),
                              group = as.integer(factor(d$group))),
                   file.path(dir, "in.csv"), row.names = FALSE)
  script <- paste(
    "import sys, numpy as np",
    "from sklearn.model_selection import StratifiedGroupKFold",
    "d = np.loadtxt(sys.argv[1], delimiter=',', skiprows=1, dtype=int)",
    "folds = np.zeros(len(d), dtype=int)",
    "cv = StratifiedGroupKFold(n_splits=int(sys.argv[3]))",
    "for f, (_, test) in enumerate(cv.split(d, d[:, 0], d[:, 1]), start=1): folds[test] = f",
    "np.savetxt(sys.argv[2], folds, fmt='%d')", sep = "\n")
  writeLines(script, file.path(dir, "split.py"))
  status <- system2(python, c(file.path(dir, "split.py"), file.path(dir, "in.csv"),
                              file.path(dir, "out.txt"), k))
  if (status != 0L) stop("scikit-learn failed")
  scan(file.path(dir, "out.txt"), integer(), quiet = TRUE)
}

# rsample's folds for one seed, or NULL when the rset does not hold every
# row out exactly once.
rsample_folds <- function(d, seed) {
  majority <- tapply(d$strata, d$group, function(s) names(which.max(table(s))))
  data <- data.frame(group = d$group, stratum = factor(majority[as.character(d$group)]))
  set.seed(seed)
  rset <- rsample::group_vfold_cv(data, group = group, v = k, strata = stratum)
  held_out <- lapply(rset$splits, function(s) as.integer(s, data = "assessment"))
  rows <- unlist(held_out)
  if (length(rows) != nrow(data) || anyDuplicated(rows) || !all(seq_len(nrow(data)) %in% rows)) {
    return(NULL)
  }
  folds <- integer(nrow(data))
  for (f in seq_along(held_out)) folds[held_out[[f]]] <- f
  folds
}

python <- sklearn_python()
has_rsample <- requireNamespace("rsample", quietly = TRUE)

rows <- lapply(names(data_sets), function(name) {
  d <- data_sets[[name]]
  own <- fold_balance(stratified_group_folds(d$strata, d$group, k = k), d$strata, d$group)
  sk <- if (is.na(python)) NA_real_ else criterion_of(sklearn_folds(d, python), d)
  rs <- if (has_rsample) lapply(rsample_seeds, function(s) rsample_folds(d, s)) else list()
  valid <- !vapply(rs, is.null, logical(1))
  rs_criterion <- if (length(rs) && all(valid)) {
    mean(vapply(rs, criterion_of, numeric(1), d = d))
  } else NA_real_
  data.frame(data = name, rows = length(d$group), groups = length(unique(d$group)),
             strata = length(unique(d$strata)), k = k,
             floor = own$floor, quorvel = own$criterion, sklearn = sk,
             rsample = rs_criterion, rsample_valid_rsets = sum(valid),
             rsample_rsets = length(rs))
})
result <- do.call(rbind, rows)
utils::write.csv(result, file.path(out_dir, "peer_balance.csv"), row.names = FALSE)

versions <- sprintf("quorvel %s, scikit-learn %s, rsample %s",
                    utils::packageVersion("quorvel"), sklearn_version(python),
                    if (has_rsample) as.character(utils::packageVersion("rsample")) else "not installed")
fmt <- function(x) ifelse(is.na(x), "", formatC(1000 * x, format = "f", digits = 3))
md <- c("# Balance against scikit-learn and rsample", "",
        paste0("Criterion x 1000 (mean over strata of the sd across folds of the ",
               "stratum's share; lower is better) at k = ", k, ", with the floor that ",
               "whole counts allow. rsample: mean of ", length(rsample_seeds),
               " seeds, on each group's majority stratum, scored on the rows' own ",
               "strata; each rset checked to hold every row out exactly once. ", versions, "."),
        "", "Reproduce: `Rscript bench/peer_balance/compare_peers.R`", "",
        "| data | rows | groups | strata | floor | quorvel | scikit-learn | rsample | valid rsample rsets |",
        "| --- | --- | --- | --- | --- | --- | --- | --- | --- |",
        sprintf("| %s | %d | %d | %d | %s | %s | %s | %s | %d of %d |", result$data,
                result$rows, result$groups, result$strata, fmt(result$floor),
                fmt(result$quorvel), fmt(result$sklearn), fmt(result$rsample),
                result$rsample_valid_rsets, result$rsample_rsets))
writeLines(md, file.path(out_dir, "peer_balance.md"))

# The picture: one row per data set, the criterion of each tool on a log
# scale, the floor as a grey bar.
png("man/figures/peer_balance.png", width = 1600, height = 1000, res = 200)
op <- par(mar = c(6.5, 7.5, 2.2, 1), family = "sans")
values <- 1000 * as.matrix(result[, c("floor", "quorvel", "sklearn", "rsample")])
rownames(values) <- result$data
values[values <= 0] <- NA
y <- rev(seq_len(nrow(result)))
xlim <- range(values, na.rm = TRUE) * c(0.8, 4)
plot(NA, xlim = xlim, ylim = c(0.5, nrow(result) + 0.5), log = "x", xaxt = "n", yaxt = "n",
     xlab = "", ylab = "",
     main = sprintf("Balance of stratified group folds, k = %d", k), cex.main = 1)
ticks <- 10^seq(floor(log10(xlim[1])), ceiling(log10(xlim[2])))
axis(1, at = ticks, labels = format(ticks, scientific = FALSE, drop0trailing = TRUE),
     cex.axis = 0.85)
mtext("criterion x 1000 (log scale; lower is better)", side = 1, line = 2.3, cex = 0.9)
abline(h = y, col = "grey92")
axis(2, at = y, labels = result$data, las = 1, cex.axis = 0.85)
segments(values[, "floor"], y - 0.35, values[, "floor"], y + 0.35, col = "grey55", lwd = 4)
colours <- c(quorvel = "#1b6ca8", sklearn = "#d95f02", rsample = "#1b9e77")
symbols <- c(quorvel = 19, sklearn = 15, rsample = 17)
# Each tool on its own line within the row, so that equal values stay visible.
offsets <- c(quorvel = 0.2, sklearn = 0, rsample = -0.2)
for (tool in names(colours)) {
  points(values[, tool], y + offsets[[tool]], pch = symbols[[tool]],
         col = colours[[tool]], cex = 1.2)
}
invalid <- result$rsample_rsets > 0 & result$rsample_valid_rsets < result$rsample_rsets
if (any(invalid)) {
  text(xlim[2], y[invalid] + offsets[["rsample"]], "rsample: rset not valid",
       adj = c(1, 0.5), cex = 0.65, col = colours[["rsample"]])
}
par(xpd = NA)
legend("bottom", inset = c(0, -0.32), horiz = TRUE, bty = "n", cex = 0.8,
       legend = c("floor (whole counts)", "quorvel", "scikit-learn", "rsample"),
       pch = c(NA, symbols), lwd = c(4, NA, NA, NA), col = c("grey55", colours))
par(op)
invisible(dev.off())
cat(md, sep = "\n")
