# The Fold vector after a failure, and the fold-choice rule on given scores,
# never reach R: these cases run a small C++ program built against the
# package sources.
test_that("fold vector stages on failure paths, and the fold-choice rule", {
  out <- native_driver_output("kernel_internals.cpp",
                              "routines",
                              armadillo = TRUE)
  expect_identical(out, c(
    # status 21 leaves -1 everywhere; status 11 leaves the vector untouched;
    # K = 0 writes fold 0 for the first run before the column access fails
    "rss 21 -1 -1", "rss 11 7 7", "rss -1 0 0 -1",
    "limited 21 -1 -1", "limited 11 7 7", "limited -1 0 0 -1",
    # the dense kernel writes the vector only in its last pass
    "dense 21 7 7", "dense 11 7 7", "dense -1 7 7 7",
    # a chain of ties moves the choice; a gap of 0.001 or more is no tie; a
    # lower primary wins; full ties keep the lower fold; NaN never replaces
    "rule 2 0 1 0 1 0 2"
  ))
})
