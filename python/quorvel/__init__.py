"""quorvel: stratified cross-validation folds that keep every group whole.

Every group (a patient, a site, a user) stays whole in one fold while each
stratum is spread as evenly as possible over the folds. The placement runs in
the same C++ engine as the R package, so the same data give the same folds in
both languages.
"""
from ._bounds import ManyStrataWarning, TooCostlyError
from ._folds import stratified_group_folds
from ._variables import StrataBinningWarning

__all__ = [
    "ManyStrataWarning",
    "StrataBinningWarning",
    "TooCostlyError",
    "stratified_group_folds",
]
__version__ = "0.1.0"
