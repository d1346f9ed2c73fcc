# Installs what quorvel needs from CRAN when it is missing, then installs the
# package from this source tree unless the installed copy was built from the
# same sources. Run from the project root: Rscript tools/setup.R
needed <- c("Rcpp", "RcppArmadillo", "testthat", "survival")
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing) > 0) {
  message("Installing from CRAN: ", paste(missing, collapse = ", "))
  install.packages(missing, Ncpus = max(1L, parallel::detectCores()))
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still) > 0) stop("could not install: ", paste(still, collapse = ", "))
}

source_files <- c("DESCRIPTION", "NAMESPACE", "configure",
                  list.files(c("R", "src", "man"), full.names = TRUE,
                             pattern = "\\.(R|Rd|cpp|h|in)$"))
stamp <- paste(unname(tools::md5sum(sort(source_files))), collapse = "")
installed_stamp <- tryCatch(
  readLines(system.file("source-stamp", package = "quorvel"), warn = FALSE),
  error = function(e) "", warning = function(w) "")

if (!identical(installed_stamp, stamp)) {
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--preclean", "--no-multiarch", "."))
  if (status != 0) stop("installing quorvel failed")
  writeLines(stamp, file.path(find.package("quorvel", lib.loc = .libPaths()[1]),
                              "source-stamp"))
}
