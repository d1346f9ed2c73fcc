# Test programs in tests/testthat/kernels, built against the package sources
# (from the source tree only: R CMD check has no sources to build them
# from) and run; each test compares the lines they print.

package_sources <- function() {
  normalizePath(test_path("..", "..", "src"), mustWork = FALSE)
}

# The C++ sources of the given entries of src/: a folder ("engine" for the
# host-free engine, "routines" for the row-level routines) stands for every
# source in it, any other entry is a file.
source_files <- function(entries) {
  src <- package_sources()
  unlist(lapply(file.path(src, entries), function(entry) {
    if (dir.exists(entry)) sort(list.files(entry, "[.]cpp$", full.names = TRUE)) else entry
  }))
}

# Builds kernels/<driver> with the given sources of src/ (see
# source_files(); Armadillo's headers when asked), runs it and returns the
# lines it prints; skips where the sources or a compiler are not at hand. A
# failed build fails the test.
native_driver_output <- function(driver, sources, armadillo = FALSE) {
  src <- package_sources()
  skip_if_not(all(file.exists(file.path(src, sources))), "package sources not here")
  cxx <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"), stdout = TRUE)
  skip_if(!nzchar(cxx))
  flags <- c("-O1", "-ffp-contract=off", "-pthread",
             "-I", shQuote(file.path(src, "engine")), "-I", shQuote(file.path(src, "routines")))
  if (armadillo) {
    arma <- system.file("include", package = "RcppArmadillo")
    skip_if(!nzchar(arma))
    flags <- c(flags, "-DARMA_64BIT_WORD=1", "-DARMA_DONT_USE_OPENMP", "-I", shQuote(arma))
  }
  exe <- tempfile(sub("[.]cpp$", "", driver))
  on.exit(unlink(exe))
  build <- paste(cxx, paste(flags, collapse = " "), shQuote(test_path("kernels", driver)),
                 paste(shQuote(source_files(sources)), collapse = " "), "-o", shQuote(exe))
  expect_identical(system(build), 0L)
  system2(exe, stdout = TRUE)
}

# The engine: every source in its folder, which the Python package compiles
# too.
engine_sources <- "engine"
