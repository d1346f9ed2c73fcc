#!/usr/bin/env bash
# Builds both documentation sites offline into site/ (git- and build-ignored):
#   site/r       the R package's pkgdown site (reference, articles, vignette),
#                built with the installed quorvel; the articles run their code;
#   site/python  the Python package's Sphinx site (user guide, API reference
#                from the docstrings), built with the quorvel of .venv.
# Then run the browser test: .venv/bin/python tools/check_docs_site.py site
# Run from the project root after tools/setup.R (which installs pkgdown,
# Sphinx, numpydoc and Chromium); exits non-zero when a build fails.
set -euo pipefail
cd "$(dirname "$0")/.."

python=.venv/bin/python
[ -x "$python" ] || { echo "build_docs.sh: no .venv (run Rscript tools/setup.R)" >&2; exit 1; }
Rscript -e 'invisible(packageVersion("pkgdown")); invisible(packageVersion("quorvel"))' ||
  { echo "build_docs.sh: pkgdown or quorvel is not installed (run Rscript tools/setup.R)" >&2; exit 1; }

rm -rf site/r site/python
mkdir -p site

echo "== R site (pkgdown) -> site/r"
# install = FALSE, new_process = FALSE: the installed quorvel is documented
# and its examples and articles run against it, in this process.
# Offline: pkgdown.internet = FALSE stops pkgdown's look-up of the package
# on CRAN and Bioconductor; downlit, which links code to the documentation
# of the packages it names, would download CRAN's package list for a
# package that is not installed (sparklyr, tune): such names stay unlinked.
# The reference pages' examples draw on the session's default device (a
# pdf(NULL), 7 x 7 in) and are replayed at the figure size (700 px wide at
# 96 dpi, aspect 1/1.618): recorded at any other size, base graphics that
# measure text and the device (legends, fitted labels) land out of place.
Rscript -e '
options(pkgdown.internet = FALSE)
grDevices::pdf.options(width = 700 / 96, height = 700 / 96 / 1.618)
utils::assignInNamespace("CRAN_urls", function() data.frame(Package = character(), URL = character()), "downlit")
pkgdown::build_site(".", install = FALSE, new_process = FALSE, preview = FALSE)'

# The front page is the README, whose links point at the sources of the
# articles and of the Python guide (which is how they read in the
# repository); on the site they point at the built pages.
sed -i -E \
  -e 's#href="vignettes/articles/([A-Za-z0-9_-]+)\.Rmd#href="articles/\1.html#g' \
  -e 's#href="vignettes/([A-Za-z0-9_-]+)\.Rmd#href="articles/\1.html#g' \
  -e 's#href="python/docs/([A-Za-z0-9_/-]+)\.rst#href="../python/\1.html#g' \
  site/r/index.html

# pkgdown 2.0.7 writes an empty logo image (src="") into the article and
# reference pages of a package without a logo.
find site/r -name '*.html' -exec sed -i 's#<img src="" class="logo" alt="">##g' {} +

echo "== Python site (Sphinx) -> site/python"
# -W: a warning (a broken cross-reference, a docstring numpydoc cannot
# read) fails the build; -E: no cached environment.
"$python" -m sphinx -b html -W --keep-going -E -q python/docs site/python
echo "built site/r/index.html and site/python/index.html"
