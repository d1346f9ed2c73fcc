# The engine's working arrays: taken from the heap or mapped in large pages
# by size, and given back as they were taken.

test_that("scratch arrays of every size hold their values and are given back whole", {
  src <- normalizePath(test_path("..", "..", "src"), mustWork = FALSE)
  skip_if_not(file.exists(file.path(src, "scratch_memory.cpp")), "package sources not here")
  cxx <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"), stdout = TRUE)
  skip_if(!nzchar(cxx))
  exe <- tempfile("scratch_checks")
  build <- paste(cxx, "-O1", "-I", shQuote(src),
                 shQuote(test_path("kernels", "scratch_checks.cpp")),
                 shQuote(file.path(src, "scratch_memory.cpp")), "-o", shQuote(exe))
  expect_identical(system(build), 0L)
  expect_identical(system2(exe, stdout = TRUE), c(
    "arrays of every size hold their bytes: yes",
    "grown and surviving arrays keep their values: yes"))
})
