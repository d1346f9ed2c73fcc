# Installs what quorvel, its tests, examples and vignette need when it is
# missing, then builds the package with its vignette (R CMD build) and
# installs the tarball, unless the installed copy was built from the same
# sources, however it was installed (configure records their stamp, see
# tools/source_stamp.R). Idempotent: with everything in place it only looks
# (about a second; see the README). Run from the project root:
#   Rscript tools/setup.R
#
# On Debian, run as root, packages that Debian ships prebuilt (r-cran-*) come
# from apt, which is much faster than building them; the rest come from CRAN,
# through the repository of R's "repos" option (the first mirror of R's own
# list when none is set).
# Rcpp and RcppArmadillo always come from CRAN: the error texts that the
# tests check are those of current Armadillo releases.

from_cran <- c("Rcpp", "RcppArmadillo", "mlr3", "paradox", "RPostgres")
from_debian <- c(testthat = "r-cran-testthat", survival = "r-cran-survival",
                 bit64 = "r-cran-bit64", DBI = "r-cran-dbi",
                 RSQLite = "r-cran-rsqlite", dbplyr = "r-cran-dbplyr",
                 dplyr = "r-cran-dplyr", tidyselect = "r-cran-tidyselect",
                 rsample = "r-cran-rsample", caret = "r-cran-caret",
                 tibble = "r-cran-tibble", R6 = "r-cran-r6",
                 data.table = "r-cran-data.table", rpart = "r-cran-rpart",
                 roxygen2 = "r-cran-roxygen2", knitr = "r-cran-knitr",
                 rmarkdown = "r-cran-rmarkdown", withr = "r-cran-withr",
                 pkgdown = "r-cran-pkgdown")
# System libraries: libpq for RPostgres, pandoc for the vignette; qpdf and
# checkbashisms (devscripts) for a complete R CMD check --as-cran; clang with
# its sanitizer and libFuzzer runtimes and llvm's coverage tools for the fuzz
# harness (tools/fuzz), valgrind for tools/valgrind_tests.sh; Chromium for
# the test that opens the documentation sites (tools/check_docs_site.py).
system_packages <- c("libpq-dev", "pandoc", "qpdf", "devscripts", "clang-14",
                     "libclang-rt-14-dev", "llvm-14", "valgrind", "chromium")

# Installed in a library of .libPaths(). Looked up without loading: loading
# every namespace took most of a no-op run (about 20 s), and a namespace
# loaded here would hide a newer copy installed since.
is_missing <- function(pkgs) {
  pkgs[!nzchar(vapply(pkgs, function(p) system.file(package = p), ""))]
}

can_apt <- function() {
  nzchar(Sys.which("apt-get")) && identical(unname(Sys.info()[["effective_user"]]), "root")
}

apt_install <- function(debs) {
  if (length(debs) == 0L || !can_apt()) return(invisible(FALSE))
  message("Installing with apt-get: ", paste(debs, collapse = ", "))
  env <- "DEBIAN_FRONTEND=noninteractive"
  if (system2("apt-get", c("install", "-y", "--no-install-recommends", debs),
              env = env) != 0L) {
    system2("apt-get", "update", env = env)
    system2("apt-get", c("install", "-y", "--no-install-recommends", debs),
            env = env)
  }
  invisible(TRUE)
}

# One dpkg-query for all packages; those it does not know count as missing.
system_missing <- function(debs) {
  if (!nzchar(Sys.which("dpkg-query"))) return(character())
  status <- suppressWarnings(system2("dpkg-query",
                                     c("-W", shQuote("-f=${Package} ${Status}\\n"), debs),
                                     stdout = TRUE, stderr = FALSE))
  installed <- sub(" .*", "", grep(" install ok installed$", status, value = TRUE))
  setdiff(debs, sub(":.*", "", installed))
}

# The repository option as set, or else the first mirror of the list that
# ships with R (read locally, no network needed).
cran_repos <- function() {
  unset <- function(r) is.null(r) || !nzchar(r["CRAN"]) || is.na(r["CRAN"]) ||
    identical(unname(r["CRAN"]), "@CRAN@")
  if (unset(getOption("repos"))) {
    try(utils::chooseCRANmirror(graphics = FALSE, ind = 1L, local.only = TRUE),
        silent = TRUE)
  }
  repos <- getOption("repos")
  if (unset(repos)) {
    stop("no CRAN repository is set and R's list of mirrors could not be read: ",
         "set one, e.g. options(repos = c(CRAN = \"<a CRAN mirror>\")) in ",
         "~/.Rprofile, and run tools/setup.R again", call. = FALSE)
  }
  repos
}

apt_install(system_missing(system_packages))
apt_install(unname(from_debian[is_missing(names(from_debian))]))

# Whatever apt could not provide comes from CRAN, together with the CRAN-only
# packages.
missing <- is_missing(c(from_cran, names(from_debian)))
if (length(missing) > 0L) {
  message("Installing from CRAN: ", paste(missing, collapse = ", "))
  install.packages(missing, repos = cran_repos(),
                   Ncpus = max(1L, parallel::detectCores()))
  still <- is_missing(missing)
  if (length(still) > 0L) stop("could not install: ", paste(still, collapse = ", "))
}

# The package is built with its vignette and the tarball installed, as a
# user of the released package gets it; the build runs in a temporary
# directory so that nothing is left in the tree.
source("tools/source_stamp.R")
stamp <- source_stamp(".")
installed_stamp <- function() {
  path <- system.file("source-stamp", package = "quorvel")
  if (nzchar(path)) readLines(path, warn = FALSE) else ""
}

if (!identical(installed_stamp(), stamp)) {
  r <- file.path(R.home("bin"), "R")
  # Compile the C++ files side by side unless make was told otherwise.
  if (!nzchar(Sys.getenv("MAKEFLAGS"))) {
    Sys.setenv(MAKEFLAGS = paste0("-j", max(1L, parallel::detectCores())))
  }
  project <- normalizePath(".")
  build_dir <- tempfile("quorvel_build_")
  dir.create(build_dir)
  owd <- setwd(build_dir)
  # Without pandoc (apt unavailable) the vignette cannot be built: install
  # the package without it rather than not at all.
  vignettes <- nzchar(Sys.which("pandoc")) || nzchar(Sys.getenv("RSTUDIO_PANDOC"))
  if (!vignettes) {
    warning("pandoc is missing: quorvel is installed without its vignette",
            call. = FALSE)
  }
  status <- system2(r, c("CMD", "build", "--no-manual",
                         if (!vignettes) "--no-build-vignettes", shQuote(project)))
  setwd(owd)
  if (status != 0) stop("building quorvel failed")
  tarball <- list.files(build_dir, "^quorvel_.*\\.tar\\.gz$", full.names = TRUE)
  status <- system2(r, c("CMD", "INSTALL", "--no-multiarch", shQuote(tarball)))
  unlink(build_dir, recursive = TRUE)
  if (status != 0) stop("installing quorvel failed")
  if (!identical(installed_stamp(), stamp)) {
    warning("the installed quorvel records other sources than this tree's: ",
            "tools/setup.R will reinstall it on its next run", call. = FALSE)
  }
}

# The Python package (python/): Debian's Python stack and a virtual
# environment in .venv with quorvel built from this tree.
message("Setting up the Python package (tools/setup_python.sh): a virtual ",
        "environment in .venv with quorvel built from python/; the first build ",
        "compiles the engine, about a minute")
if (system2("bash", "tools/setup_python.sh") != 0L) {
  warning("setting up the Python package failed: see tools/setup_python.sh", call. = FALSE)
}
