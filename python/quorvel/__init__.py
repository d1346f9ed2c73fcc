"""quorvel: stratified cross-validation folds that keep every group whole.

Every group (a patient, a site, a user) stays whole in one fold while each
stratum is spread as evenly as possible over the folds. The placement runs in
the same C++ engine as the R package, so the same data give the same folds in
both languages.
"""
from importlib import metadata as _metadata

from ._balance import FoldBalance, VariableBalance, fold_balance
from ._bounds import ManyStrataWarning, TooCostlyError
from ._counts import stratified_group_folds_counts
from ._folds import stratified_group_folds
from ._shuffle_split import HoldoutSizeWarning, StratifiedGroupShuffleSplit
from ._split import RepeatedStratifiedGroupKFold, StratifiedGroupKFold
from ._variables import StrataBinningWarning

__all__ = [
    "FoldBalance",
    "HoldoutSizeWarning",
    "ManyStrataWarning",
    "RepeatedStratifiedGroupKFold",
    "StrataBinningWarning",
    "StratifiedGroupKFold",
    "StratifiedGroupShuffleSplit",
    "TooCostlyError",
    "VariableBalance",
    "fold_balance",
    "stratified_group_folds",
    "stratified_group_folds_counts",
]
try:  # the R package's version, given to the build by setup.py
    __version__ = _metadata.version("quorvel")
except _metadata.PackageNotFoundError:  # pragma: no cover - not installed
    __version__ = "unknown"
