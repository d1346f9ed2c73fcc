# The default order's statistics: bit for bit the group statistics routine's
# while the term-by-term sums cost a multiple of the entries, formed from the
# groups' own entries beyond that (many strata, small groups), equal up to
# rounding; the order from the groups' kinds is the same; the stage stops on
# an interrupt.

test_that("the order's statistics match the routine and the stage stops on an interrupt", {
  src <- normalizePath(test_path("..", "..", "src"), mustWork = FALSE)
  skip_if_not(file.exists(file.path(src, "group_engine.cpp")), "package sources not here")
  cxx <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"), stdout = TRUE)
  skip_if(!nzchar(cxx))
  arma <- system.file("include", package = "RcppArmadillo")
  skip_if(!nzchar(arma))
  exe <- tempfile("order_checks")
  build <- paste(cxx, "-O1 -ffp-contract=off -DARMA_64BIT_WORD=1 -DARMA_DONT_USE_OPENMP",
                 "-I", shQuote(src), "-I", shQuote(arma),
                 shQuote(test_path("kernels", "order_checks.cpp")),
                 paste(shQuote(file.path(src, c("group_engine.cpp", "sklearn_placement.cpp", "group_kinds.cpp",
                                                        "rss_kernels.cpp", "scratch_memory.cpp"))),
                       collapse = " "),
                 "-o", shQuote(exe))
  expect_identical(system(build), 0L)
  expect_identical(system2(exe, stdout = TRUE), c(
    "few strata: rss equals the routine's",
    "few strata: rss from entries agrees",
    "many strata: rss from entries agrees with the routine's",
    "rss apart: order the same",
    "orders equal a comparison sort: yes",
    "order from kinds: the same, ties across kinds met",
    "order statistics stops", "default order stops", "spread order stops",
    "kind order stops"))
})
