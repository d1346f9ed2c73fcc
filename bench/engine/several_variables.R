# One call of the engine with several stratification variables against one
# call per variable: processor seconds and the peak memory that the call
# adds to the process (VmHWM of /proc/self/status above its value before
# the call), each configuration in a fresh R process, with the mean over the
# variables of each variable's criterion (x 1000) and the range of fold
# sizes. Data: skewed group sizes (at most 100 before scaling); variable v
# has 2 + (v - 1) %% 4 levels of skewed frequencies, drawn per row (so that
# rows of a group differ).
#
#   Rscript bench/engine/several_variables.R [rows] [groups] [variables] [k]
#   (defaults: 1e6 rows, 1e5 groups, 10 variables, k = 5; Linux only)
args <- commandArgs(TRUE)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))

make_data <- function(n, n_groups, n_vars) {
  set.seed(1)
  size <- pmin(ceiling(runif(n_groups)^-1.2), 100)
  size <- pmax(1, round(size / sum(size) * n))
  g <- sample(rep.int(seq_len(n_groups), size))
  strata <- lapply(seq_len(n_vars), function(v) {
    m <- 2L + (v - 1L) %% 4L
    sample.int(m, length(g), replace = TRUE, prob = seq_len(m)^-1)
  })
  list(g = g, strata = strata, n_strata = vapply(strata, max, integer(1)))
}

peak_mb <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}

if (length(args) > 0 && args[1] == "child") {
  # child: mode rows groups variables k method refine
  mode <- args[2]
  p <- as.numeric(args[3:6])
  method <- args[7]
  refine <- as.logical(args[8])
  suppressPackageStartupMessages(library(quorvel))
  d <- make_data(p[1], p[2], p[3])
  call <- function(s, n_strata) {
    .Call(quorvel:::`_quorvel_engine_row_folds`, s, d$g, n_strata, max(d$g),
          as.integer(p[4]), method, NULL, refine, 0.01, NULL)
  }
  gc()
  before <- peak_mb()
  t <- system.time({
    if (mode == "joint") {
      folds <- list(call(d$strata, d$n_strata))
    } else {
      folds <- lapply(seq_along(d$strata), function(v) call(d$strata[[v]], d$n_strata[v]))
    }
  })
  added <- peak_mb() - before
  # each variable judged on the folds that the configuration gives it
  crit <- vapply(seq_along(d$strata), function(v) {
    f <- folds[[min(v, length(folds))]]
    fold_balance(f, d$strata[[v]])$criterion
  }, numeric(1))
  sizes <- range(tabulate(folds[[1]]))
  cat(sprintf("%.2f %.1f %.4f %d %d\n", t[["user.self"]] + t[["sys.self"]], added,
              1000 * mean(crit), sizes[1], sizes[2]))
  quit(save = "no")
}

p <- as.numeric(args)
defaults <- c(1e6, 1e5, 10, 5)
if (length(p) < 4) p <- c(p, defaults[(length(p) + 1):4])
rscript <- file.path(R.home("bin"), "Rscript")
cat(sprintf("%.0e rows, %.0e groups, %d variables of 2 to 5 levels, k = %d\n\n",
            p[1], p[2], p[3], p[4]))
cat("| method | refine | calls | processor s | peak MB added | mean criterion x 1000 | fold sizes |\n")
cat("|---|---|---|---|---|---|---|\n")
for (method in c("balance", "greedy")) {
  for (refine in c(FALSE, TRUE)) {
    for (mode in c("joint", "separate")) {
      out <- system2(rscript, c(shQuote(script), "child", mode, p, method, refine),
                     stdout = TRUE)
      r <- strsplit(tail(out, 1), " ")[[1]]
      cat(sprintf("| %s | %s | %s | %s | %s | %s | %s-%s |\n", method, refine,
                  if (mode == "joint") "one, all variables" else "one per variable",
                  r[1], r[2], r[3], r[4], r[5]))
    }
  }
}
cat("\n(\"one per variable\": each variable judged on the folds of its own call; sizes of the first call's folds)\n")
