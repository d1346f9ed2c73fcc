# The engine's working arrays: taken from the heap or mapped (in large pages
# from 2 MB) by size, given back as they were taken, and kept for later
# arrays.

test_that("scratch arrays of every size hold their values and are given back whole", {
  out <- native_driver_output("scratch_checks.cpp", "engine/scratch_memory.cpp")
  expect_identical(out, c(
    "arrays of every size hold their bytes: yes",
    "grown and surviving arrays keep their values: yes",
    "arrays from kept mappings start as asked and leave the others whole: yes",
    "arrays taken and given back in random order never overlap: yes",
    "a forked child takes and gives back arrays: yes"))
})
