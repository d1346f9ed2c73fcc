# Installs what quorvel, its tests, examples and vignette need when it is
# missing, then installs the package from this source tree unless the
# installed copy was built from the same sources. Idempotent: with everything
# in place it returns in a few seconds. Run from the project root:
#   Rscript tools/setup.R
#
# On Debian, run as root, packages that Debian ships prebuilt (r-cran-*) come
# from apt, which is much faster than building them; the rest come from CRAN.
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
                 rmarkdown = "r-cran-rmarkdown", withr = "r-cran-withr")
# System libraries: libpq for RPostgres, pandoc for the vignette; qpdf and
# checkbashisms (devscripts) for a complete R CMD check --as-cran; clang with
# its sanitizer and libFuzzer runtimes and llvm's coverage tools for the fuzz
# harness (tools/fuzz), valgrind for tools/valgrind_tests.sh.
system_packages <- c("libpq-dev", "pandoc", "qpdf", "devscripts", "clang-14",
                     "libclang-rt-14-dev", "llvm-14", "valgrind")

# Checked in a fresh R process: a namespace loaded here by an earlier check
# would hide a newer copy installed since.
is_missing <- function(pkgs) {
  if (length(pkgs) == 0L) return(character())
  code <- sprintf("cat(%s[!vapply(%s, requireNamespace, logical(1), quietly = TRUE)], sep = '\\n')",
                  "p", "p")
  script <- sprintf("p <- c(%s); %s", paste0('"', pkgs, '"', collapse = ", "), code)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(script)),
                 stdout = TRUE, stderr = FALSE)
  intersect(pkgs, out)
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

system_missing <- function(debs) {
  if (!nzchar(Sys.which("dpkg-query"))) return(character())
  debs[vapply(debs, function(d) {
    status <- suppressWarnings(system2("dpkg-query", c("-W", shQuote("-f=${Status}"), d),
                                       stdout = TRUE, stderr = FALSE))
    !any(grepl("install ok installed", status))
  }, logical(1))]
}

apt_install(system_missing(system_packages))
apt_install(unname(from_debian[is_missing(names(from_debian))]))

# Whatever apt could not provide comes from CRAN, together with the CRAN-only
# packages.
missing <- is_missing(c(from_cran, names(from_debian)))
if (length(missing) > 0L) {
  message("Installing from CRAN: ", paste(missing, collapse = ", "))
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) {
    repos <- c(CRAN = "https://cloud.r-project.org")
  }
  install.packages(missing, repos = repos,
                   Ncpus = max(1L, parallel::detectCores()))
  still <- is_missing(missing)
  if (length(still) > 0L) stop("could not install: ", paste(still, collapse = ", "))
}

source_files <- c("DESCRIPTION", "NAMESPACE", "configure",
                  list.files(c("R", "src", "man", "vignettes", "inst"),
                             full.names = TRUE, recursive = TRUE,
                             pattern = "\\.(R|Rd|Rmd|cpp|h|in)$"))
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

# The Python package (python/): Debian's Python stack and a virtual
# environment in .venv with quorvel built from this tree.
if (system2("bash", "tools/setup_python.sh") != 0L) {
  warning("setting up the Python package failed: see tools/setup_python.sh", call. = FALSE)
}
