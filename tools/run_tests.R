# Runs the whole test suite against the installed package. It first prints
# what the counts mean (test blocks are test_that() calls; expectations are
# the checks inside them), then ends with the line "N passed, N failed",
# counting test blocks, which CI reads. Exits non-zero when a test fails or
# none ran. Run from the project root after tools/setup.R.
suppressPackageStartupMessages(library(testthat))

results <- testthat::test_dir("tests/testthat", package = "quorvel",
                              load_package = "installed",
                              reporter = ProgressReporter$new(show_praise = FALSE),
                              stop_on_failure = FALSE)
df <- as.data.frame(results)
failed <- sum(df$failed > 0 | df$error)
skipped <- sum(df$skipped & !(df$failed > 0 | df$error))
passed <- nrow(df) - failed - skipped

cat(sprintf("%d test blocks (test_that() calls): %d passed, %d failed, %d skipped; %d of their %d expectations passed\n",
            nrow(df), passed, failed, skipped, sum(df$passed), sum(df$nb)))
cat(sprintf("%d passed, %d failed\n", passed, failed))
if (failed > 0 || passed == 0) quit(status = 1)
