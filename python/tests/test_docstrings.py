"""The examples of the docstrings run and print what they show."""
import doctest
import importlib

import pytest

MODULES = ["quorvel._folds", "quorvel._split", "quorvel._shuffle_split", "quorvel._counts",
           "quorvel._balance"]


@pytest.mark.parametrize("name", MODULES)
def test_docstring_examples(name):
    result = doctest.testmod(importlib.import_module(name), optionflags=doctest.ELLIPSIS)
    assert result.attempted > 0
    assert result.failed == 0
