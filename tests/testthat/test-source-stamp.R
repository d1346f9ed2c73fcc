# tools/setup.R skips a reinstall when the installed package records the
# stamp of the tree's sources: the stamp must not change when R CMD build
# adds its fields and the built vignette, and must change with any source.
stamp_script <- test_path("..", "..", "tools", "source_stamp.R")

test_that("the source stamp sees the sources, not what a build adds", {
  skip_if_not(file.exists(stamp_script), "tools/source_stamp.R is not in the tree")
  source(stamp_script, local = TRUE)
  dir <- withr::local_tempdir()
  dir.create(file.path(dir, "R"))
  dir.create(file.path(dir, "src"))
  writeLines(c("Package: p", "Version: 0.1.0",
               "Authors@R: person(\"a\", \"b\", role = c(\"aut\", \"cre\"),",
               "    email = \"a@b.org\")"), file.path(dir, "DESCRIPTION"))
  writeLines("f <- function() 1", file.path(dir, "R", "f.R"))
  writeLines("int g() { return 1; }", file.path(dir, "src", "g.cpp"))
  writeLines("export(f)", file.path(dir, "NAMESPACE"))
  writeLines("#!/bin/sh", file.path(dir, "configure"))
  stamp <- source_stamp(dir)

  # What R CMD build adds: fields of DESCRIPTION, rewrapped, and inst/doc.
  description <- read.dcf(file.path(dir, "DESCRIPTION"))
  built <- cbind(description, Packaged = "2026-01-01 00:00:00 UTC; root",
                 Author = "a b [aut, cre]", Maintainer = "a b <a@b.org>",
                 NeedsCompilation = "yes")
  write.dcf(built, file.path(dir, "DESCRIPTION"))
  dir.create(file.path(dir, "inst", "doc"), recursive = TRUE)
  writeLines("x <- 1", file.path(dir, "inst", "doc", "intro.R"))
  writeLines("stamp", file.path(dir, "inst", "source-stamp"))
  expect_identical(source_stamp(dir), stamp)

  changes <- list(
    r_code = function() writeLines("f <- function() 2", file.path(dir, "R", "f.R")),
    cpp = function() writeLines("int g() { return 2; }", file.path(dir, "src", "g.cpp")),
    new_file = function() writeLines("h <- 1", file.path(dir, "R", "h.R")),
    version = function() {
      write.dcf(cbind(description[, "Package", drop = FALSE], Version = "0.2.0"),
                file.path(dir, "DESCRIPTION"))
    }
  )
  for (change in names(changes)) {
    changes[[change]]()
    expect_false(identical(source_stamp(dir), stamp), label = change)
    stamp <- source_stamp(dir)
  }
})
