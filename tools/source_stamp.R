# The stamp of the package's sources: one MD5 over the files that make the
# installed package (R code, C++ sources, help pages, vignette, NAMESPACE,
# configure) and the DESCRIPTION fields written by hand. It is the same for
# the source tree and for a tarball that R CMD build made from it, whose
# DESCRIPTION gains fields such as Packaged and whose inst/doc holds the
# built vignette.
#
# configure writes it to inst/source-stamp at every installation, so the
# installed package records the sources it was built from, however it was
# installed; tools/setup.R compares it with the tree's to skip a reinstall.
#   Rscript tools/source_stamp.R [DIR]   # prints the stamp of DIR (default .)

source_stamp <- function(dir = ".") {
  files <- list.files(file.path(dir, c("R", "src", "man", "vignettes", "inst")),
                      pattern = "\\.(R|Rd|Rmd|cpp|h|in)$", recursive = TRUE,
                      full.names = TRUE)
  # The built vignette and the site's articles (left out of the tarball by
  # .Rbuildignore) are not part of the installed package's sources.
  files <- files[!grepl("/inst/doc/|/vignettes/articles/", files)]
  files <- c(files, file.path(dir, c("NAMESPACE", "configure")))
  names(files) <- substring(files, nchar(dir) + 2L)
  files <- files[order(names(files), method = "radix")]
  description <- read.dcf(file.path(dir, "DESCRIPTION"))
  added_by_build <- c("Packaged", "Built", "Author", "Maintainer",
                      "NeedsCompilation", "Repository", "Date/Publication")
  description <- description[, setdiff(colnames(description), added_by_build),
                             drop = FALSE]
  text <- c(paste(colnames(description), gsub("\\s+", " ", description),
                  sep = ": "),
            paste(names(files), unname(tools::md5sum(files))))
  stamp_file <- tempfile()
  on.exit(unlink(stamp_file))
  writeLines(text, stamp_file)
  unname(tools::md5sum(stamp_file))
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  cat(source_stamp(if (length(args) > 0L) args[1] else "."), "\n", sep = "")
}
