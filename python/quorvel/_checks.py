"""Argument checks. Each names the parameter and the problem, and raises the
exception scikit-learn raises for it: TypeError for a value of the wrong
type, ValueError for a value out of range."""
import numbers

import numpy as np

from . import _engine

METHODS = _engine.PLACEMENT_METHODS


def check_n_splits(n_splits, name="n_splits"):
    if isinstance(n_splits, bool) or not isinstance(n_splits, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(n_splits).__name__} "
                        f"({n_splits!r}).")
    if n_splits < 2:
        raise ValueError(f"{name} must be at least 2 (one train/test split needs two "
                         f"folds), got {name}={n_splits}.")
    if n_splits > np.iinfo(np.int32).max:
        raise ValueError(f"{name} must be at most 2147483647, got {name}={n_splits}.")
    return int(n_splits)


def check_count(value, name, minimum=1):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__} ({value!r}).")
    if value < minimum:
        raise ValueError(f"{name} must be at least {minimum}, got {name}={value}.")
    return int(value)


def check_method(method):
    expected = "method must be " + " or ".join(repr(name) for name in METHODS)
    if not isinstance(method, str):
        raise TypeError(f"{expected}, not {type(method).__name__}.")
    if not _engine.option_valid("method", method):
        raise ValueError(f"{expected}, not {method!r}.")
    return method


def check_flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {value!r}.")
    return bool(value)


def check_size_tolerance(value, name="size_tolerance"):
    """A float of at least the engine's least, 0.01 (the refinement itself
    may move fold sizes 1 % of the mean apart), inf for no bound."""
    expected = (f"{name} must be a number of at least {_engine.MIN_SIZE_TOLERANCE:g} "
                "(inf for no bound)")
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{expected}, not {type(value).__name__} ({value!r}).")
    tolerance = float(value)
    if not _engine.option_valid("size_tolerance", tolerance):
        shown = int(value) if isinstance(value, numbers.Integral) else tolerance
        raise ValueError(f"{expected}, got {shown!r}.")
    return tolerance


def check_shuffle_seed(shuffle, random_state):
    """As scikit-learn's KFold: a seed without shuffling would have no effect."""
    if not shuffle and random_state is not None:
        raise ValueError(
            "Setting a random_state has no effect since shuffle is False. You should "
            "leave random_state to its default (None), or set shuffle=True."
        )


def check_same_length(y_length, groups_length, n_samples=None):
    if y_length != groups_length:
        raise ValueError(f"y and groups must have the same length, not {y_length} and "
                         f"{groups_length}.")
    if n_samples is not None and n_samples != y_length:
        raise ValueError(f"X, y and groups must have the same number of samples, not "
                         f"{n_samples}, {y_length} and {groups_length}.")
    if y_length == 0:
        raise ValueError("y and groups must have at least one sample.")
    if y_length > np.iinfo(np.int32).max:
        raise ValueError("y and groups must have at most 2147483647 samples.")


def check_folds_fit_groups(n_splits, n_groups, name="n_splits"):
    if n_splits > n_groups:
        raise ValueError(f"Cannot have number of splits {name}={n_splits} greater than the "
                         f"number of groups: {n_groups}.")


def rng_of(random_state):
    """A numpy Generator from None, an int, a SeedSequence, a Generator or a
    legacy RandomState (scikit-learn's convention)."""
    if isinstance(random_state, np.random.RandomState):
        return np.random.default_rng(random_state.randint(np.iinfo(np.int32).max))
    if isinstance(random_state, bool):
        raise TypeError(f"random_state must be None, an integer or a numpy Generator, "
                        f"not {random_state!r}.")
    try:
        return np.random.default_rng(random_state)
    except (TypeError, ValueError) as error:
        raise type(error)(f"random_state must be None, an integer or a numpy Generator, "
                          f"not {random_state!r}.") from None


def check_column(columns, name, parameter, frame):
    """`name` as the name of exactly one of `columns`, those of the table
    called `frame` in the messages."""
    if not isinstance(name, str) and not np.isscalar(name):
        raise TypeError(f"{parameter} must be the name of a column of {frame}, not "
                        f"{type(name).__name__}.")
    if name not in columns:
        raise ValueError(f"{parameter}={name!r} is not a column of {frame}; its columns are "
                         f"{', '.join(map(repr, columns))}.")
    same = int(np.sum(np.asarray(columns) == name))
    if same > 1:
        raise ValueError(f"{parameter}={name!r} names {same} columns of {frame}; give the "
                         "columns distinct names first.")
    return name
