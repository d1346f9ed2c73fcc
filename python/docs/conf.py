"""Sphinx configuration of quorvel's Python documentation.

Built offline by tools/build_docs.sh with Debian's Sphinx and numpydoc, from
the package installed in the project's .venv:
    .venv/bin/python -m sphinx -b html python/docs site/python
"""
import quorvel

project = "quorvel"
author = "quorvel developers"
copyright = "quorvel developers"
release = quorvel.__version__
version = release

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.autosummary",
    "sphinx.ext.doctest",
    "numpydoc",
]

# The API page lists the objects in an autosummary table and documents each
# with autoclass/autofunction on the same page, so no stub files are written
# into the source tree.
autosummary_generate = False
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False
autodoc_member_order = "bysource"
autodoc_typehints = "none"

# The examples of the user guide run as doctests (python/tests/test_user_guide.py
# runs them with pytest; `sphinx-build -b doctest` runs them too).
doctest_global_setup = "import numpy as np\nimport pandas as pd"

exclude_patterns = ["_build"]
templates_path = []
html_theme = "alabaster"
html_static_path = []
html_title = "quorvel for Python"
html_theme_options = {
    "description": "Stratified group folds for cross-validation",
    "fixed_sidebar": True,
    "page_width": "1100px",
    "extra_nav_links": {"R package documentation": "../r/index.html"},
}
html_show_sourcelink = False
