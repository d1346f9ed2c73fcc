# The help pages name functions of other packages as pkg::fun(): each must
# exist in the installed version of that package (a page once named an
# rsample function that rsample 1.1 does not have).

test_that("every pkg::fun() the help pages name is exported by the installed package", {
  db <- tools::Rd_db("quorvel")
  skip_if(length(db) == 0L, "the help pages are not installed")
  pattern <- "([A-Za-z][A-Za-z0-9.]*)::([.A-Za-z_][A-Za-z0-9._]*)\\("
  for (page in names(db)) {
    text <- paste(utils::capture.output(tools::Rd2txt(db[[page]])), collapse = " ")
    calls <- regmatches(text, gregexpr(pattern, text))[[1L]]
    for (call in unique(calls)) {
      package <- sub(pattern, "\\1", call)
      name <- sub(pattern, "\\2", call)
      # lubridate, which caret loads, warns where the time zone cannot be read
      if (!suppressWarnings(requireNamespace(package, quietly = TRUE))) next
      expect_true(name %in% getNamespaceExports(package),
                  info = sprintf("%s names %s::%s()", page, package, name))
    }
  }
})
