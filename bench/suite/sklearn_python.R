# The Python interpreter that runs scikit-learn for the suite. Debian's
# python3-sklearn lives in the system Python, which another python3 earlier
# on the PATH (pyenv, a virtualenv) may not see, so that one is tried first.
# When none has scikit-learn, Debian's package is installed where apt-get can
# be run as root. Returns NA when scikit-learn cannot be had.

has_sklearn <- function(python) {
  nzchar(python) && file.exists(python) &&
    system2(python, c("-c", shQuote("import sklearn")),
            stdout = FALSE, stderr = FALSE) == 0L
}

sklearn_python <- function() {
  candidates <- unique(c(Sys.getenv("QUORVEL_BENCH_PYTHON"), "/usr/bin/python3",
                         unname(Sys.which("python3"))))
  for (python in candidates) if (has_sklearn(python)) return(python)
  is_root <- identical(unname(Sys.info()[["effective_user"]]), "root")
  if (nzchar(Sys.which("apt-get")) && is_root) {
    message("Installing Debian's python3-sklearn for the benchmark")
    apt <- function(...) system2("apt-get", c(...), env = "DEBIAN_FRONTEND=noninteractive")
    if (apt("install", "-y", "--no-install-recommends", "python3-sklearn") != 0L) {
      apt("update")
      apt("install", "-y", "--no-install-recommends", "python3-sklearn")
    }
    if (has_sklearn("/usr/bin/python3")) return("/usr/bin/python3")
  }
  NA_character_
}

# sklearn_python() for a benchmark that cannot run without scikit-learn.
required_sklearn_python <- function() {
  python <- sklearn_python()
  if (is.na(python)) stop("scikit-learn is needed: apt-get install python3-sklearn", call. = FALSE)
  python
}

sklearn_version <- function(python) {
  if (is.na(python)) return(NA_character_)
  system2(python, c("-c", shQuote("import sklearn; print(sklearn.__version__)")),
          stdout = TRUE)
}
