# scikit-learn's StratifiedGroupKFold (shuffle=False) on many one-variable
# settings in one Python run (bench/balance/sklearn_folds.py): each setting
# (a list of strata, group and k) is written to a folder of its own, and the
# folds come back in the rows' order. Source from the project root after
# bench/suite/sklearn_python.R.
sklearn_folds_of <- function(settings, python) {
  work <- tempfile("sklearn_runs")
  on.exit(unlink(work, recursive = TRUE))
  folder <- file.path(work, sprintf("%05d", seq_along(settings)))
  for (i in seq_along(settings)) {
    s <- settings[[i]]
    dir.create(folder[i], recursive = TRUE)
    # Dense ids keep the labels' order: scikit-learn sorts them as R does.
    writeBin(match(s$strata, sort(unique(s$strata))) - 1L, file.path(folder[i], "strata.i32"), size = 4L, endian = "little")
    writeBin(match(s$group, sort(unique(s$group))) - 1L, file.path(folder[i], "group.i32"), size = 4L, endian = "little")
    writeLines(as.character(s$k), file.path(folder[i], "k.txt"))
  }
  # Warnings of classes with fewer members than folds are expected here.
  status <- system2(python, c("-W", "ignore", "bench/balance/sklearn_folds.py", shQuote(work)))
  if (status != 0L) stop("scikit-learn's run failed", call. = FALSE)
  lapply(seq_along(settings), function(i) {
    readBin(file.path(folder[i], "sklearn_folds.i32"), "integer", length(settings[[i]]$group),
            4L, endian = "little")
  })
}
