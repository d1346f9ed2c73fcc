# A user's interrupt stops the engine's long loops (placement, refinement,
# label recoding) within milliseconds, through a hook polled by the native
# code; nothing half-written reaches R.

test_that("a hook that reports an interrupt stops every stage with outputs untouched", {
  out <- native_driver_output("interrupt_checks.cpp", engine_sources)
  expect_identical(out, c(
    # interrupted at the first, the middle and the last poll of a whole call
    sprintf("rows %d %s stops untouched", rep(1:2, each = 4),
            rep(c("balance", "greedy", "balance refined", "greedy refined"), 2)),
    "cells balance refined stops untouched",
    "refinement interrupted untouched", "size repair interrupted",
    "recode scan interrupted", "recode rank interrupted", "recode ids interrupted"
  ))
})

test_that("SIGINT ends a long call promptly with an R interrupt", {
  # Runs from the source tree only (as the native checks above), never
  # under R CMD check, and not on Windows, which has no SIGINT to send.
  skip_if_not(file.exists(file.path(package_sources(), "engine", "fold_engine.cpp")),
              "package sources not here")
  skip_on_os("windows")
  # Balance placement over 30000 strata: many seconds without an interrupt.
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  writeLines(c(
    "set.seed(1)",
    "n <- 3e5",
    "s <- sample.int(3e4, n, TRUE); s[1:3e4] <- 1:3e4",
    "g <- sample.int(1e5, n, TRUE); g[1:1e5] <- 1:1e5",
    "loadNamespace('quorvel')",
    "cat('started\\n')",
    "r <- tryCatch(.Call(quorvel:::`_quorvel_engine_row_folds`, s, g, 3e4, 1e5, 5L,",
    "                    'balance', NULL, TRUE, 0.01, NULL),",
    "              interrupt = function(e) 'interrupted')",
    "cat(if (is.character(r)) r else 'finished', '\\n')"), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  pid <- as.integer(system(sprintf("R_LIBS=%s %s %s > %s 2>&1 & echo $!",
                                   shQuote(libs), shQuote(rscript), shQuote(script),
                                   shQuote(out)), intern = TRUE))
  lines <- function() if (file.exists(out)) readLines(out, warn = FALSE) else character()
  # Killed only while it has not printed its last line, so that no other
  # process that took over the id is touched.
  on.exit({
    if (!any(grepl("interrupted|finished", lines()))) tools::pskill(pid, tools::SIGKILL)
    unlink(c(script, out))
  }, add = TRUE)
  wait_for <- function(pattern, seconds) {
    for (i in seq_len(seconds * 10)) {
      if (any(grepl(pattern, lines()))) return(TRUE)
      Sys.sleep(0.1)
    }
    FALSE
  }
  expect_true(wait_for("started", 60))
  Sys.sleep(1)
  tools::pskill(pid, tools::SIGINT)
  expect_true(wait_for("interrupted|finished", 20))
  expect_identical(trimws(tail(lines(), 1)), "interrupted")
})
