# Runs the whole test suite against the installed package and ends with the
# line "N passed, N failed" (skipped tests are counted on the line before). Exits non-zero when a test fails or none ran.
# Run from the project root after tools/setup.R.
suppressPackageStartupMessages(library(testthat))

results <- testthat::test_dir("tests/testthat", package = "quorvel",
                              load_package = "installed",
                              reporter = ProgressReporter$new(show_praise = FALSE),
                              stop_on_failure = FALSE)
df <- as.data.frame(results)
failed <- sum(df$failed > 0 | df$error)
skipped <- sum(df$skipped & !(df$failed > 0 | df$error))
passed <- nrow(df) - failed - skipped

cat(sprintf("%d skipped\n", skipped))
cat(sprintf("%d passed, %d failed\n", passed, failed))
if (failed > 0 || passed == 0) quit(status = 1)
