# The default order's statistics: bit for bit the group statistics routine's
# while the term-by-term sums cost a multiple of the entries, formed from the
# groups' own entries beyond that (many strata, small groups), equal up to
# rounding; the order from the groups' kinds is the same; the stage stops on
# an interrupt.

test_that("the order's statistics match the routine and the stage stops on an interrupt", {
  out <- native_driver_output("order_checks.cpp",
                              c(engine_sources, "routines/rss_kernels.cpp"),
                              armadillo = TRUE)
  expect_identical(out, c(
    "few strata: rss equals the routine's",
    "few strata: rss from entries agrees",
    "many strata: rss from entries agrees with the routine's",
    "rss apart: order the same",
    "orders equal a comparison sort: yes",
    "order from kinds: the same, ties across kinds met",
    "order statistics stops", "default order stops", "spread order stops",
    "kind order stops"))
})
