"""Bounds on the work and memory of one placement, as the R package bounds
it (its options quorvel.max_steps and quorvel.max_table_bytes are the
keyword arguments max_steps and max_table_bytes here; math.inf goes ahead
with anything).

The engine estimates the work from the number of strata of each
stratification variable (never their joint cells), decides what is too
costly ahead of any allocation and names the cause; its defaults, its
threshold of strata that look continuous and TooCostlyError itself come
from the extension module. Here the bounds are read from the keyword
arguments and the refusals are worded.
"""
import math
import numbers
import warnings

from . import _engine

DEFAULT_MAX_STEPS = _engine.DEFAULT_MAX_STEPS
DEFAULT_MAX_TABLE_BYTES = _engine.DEFAULT_MAX_TABLE_BYTES

TooCostlyError = _engine.TooCostlyError


class ManyStrataWarning(UserWarning):
    """The strata look like a continuous variable or an id."""


def check_bound(value, name, default):
    if value is None:
        return default
    if (isinstance(value, bool) or not isinstance(value, numbers.Real)
            or not _engine.option_valid("bound", float(value))):
        raise ValueError(f"{name} must be a positive number (math.inf for no bound), not {value!r}.")
    return float(value)


def many_strata(n):
    """More strata than this look like a continuous variable or an id."""
    return _engine.many_strata_bound(float(n))


def warn_many_strata(n_strata, n, name="y"):
    warnings.warn(
        f"{name} has {format_count(n_strata)} distinct values among {format_count(n)} "
        "observations: it looks like a continuous variable or an id. Every value is a "
        "stratum of its own; bin it first, e.g. with pandas.cut() or pandas.qcut().",
        ManyStrataWarning,
        stacklevel=5,
    )


def bounded(call, n, n_groups, n_strata, k, method, bounds, names=None):
    """call(max_steps, max_table_bytes), an engine call that refuses a
    placement beyond the bounds; its refusal worded with the size of the
    problem: n observations, n_groups groups, n_strata the number of strata
    of each variable (names: their names), k folds."""
    try:
        return call(*bounds)
    except TooCostlyError as error:
        cost = getattr(error, "cost", None)
        if cost is None or cost["exceeded"] not in ("steps", "table_bytes"):
            raise
        raise TooCostlyError(
            placement_cost_message(cost, n, n_groups, n_strata, k, method, names)) from None


def placement_cost_message(cost, n, n_groups, n_strata, k, method, names=None):
    counts = [float(count) for count in n_strata]
    if cost["cause"] == "many_strata":
        j = cost["variable"]
        where = f" in variable {names[j]!r}" if names and len(counts) > 1 else ""
        cause = (f"{format_count(counts[j])} strata among {format_count(n)} "
                 f"observations{where} (the strata look continuous: bin them, e.g. with "
                 "pandas.qcut())")
    elif cost["cause"] == "many_folds":
        cause = (f"n_splits={format_count(k)} folds (use fewer folds, or method='greedy', "
                 "whose cost grows with the folds rather than their square)")
    else:
        variables = f" in {len(counts)} variables" if len(counts) > 1 else ""
        cause = (f"n_splits={format_count(k)} folds, {format_count(n_groups)} groups and "
                 f"{format_count(sum(counts))} strata{variables} (use fewer folds or fewer "
                 "strata)")
    if cost["exceeded"] == "table_bytes":
        what = (f"tables of {format_count(cost['table_bytes'])} bytes (limit "
                f"{format_count(cost['limit'])}, max_table_bytes)")
    else:
        what = (f"about {format_count(cost['steps'])} steps, hours of work (limit "
                f"{format_count(cost['limit'])}, max_steps)")
    return (f"Method '{method}' would need {what} for {cause}. "
            "Pass math.inf as the bound to go ahead anyway.")


def check_repeat_cost(n, n_groups, n_strata, k, n_repeats, method, max_steps,
                      max_table_bytes):
    """TooCostlyError when all repeats together exceed a bound: their fold
    ids (n_repeats x n int32) or their placements (n_repeats placements), as
    the R package's repeated_group_folds() bounds them."""
    if n_repeats == 1:
        return
    cost = _engine.placement_cost(float(n), n_groups, list(n_strata), k, method,
                                  max_steps, max_table_bytes, float(n_repeats))
    if cost["exceeded"] == "table_bytes":
        raise TooCostlyError(
            f"n_repeats={format_count(n_repeats)} would need fold ids of "
            f"{format_count(cost['table_bytes'])} bytes (limit {format_count(cost['limit'])}, "
            "max_table_bytes): use fewer repeats. Pass math.inf as the bound to go ahead "
            "anyway.")
    if cost["exceeded"] == "steps":
        raise TooCostlyError(
            f"n_repeats={format_count(n_repeats)} would need about {format_count(cost['steps'])} "
            f"steps, hours of work (limit {format_count(cost['limit'])}, max_steps): use fewer "
            "repeats. Pass math.inf as the bound to go ahead anyway.")


def format_count(x):
    if isinstance(x, float) and math.isinf(x):
        return "inf"
    if x >= 1e15:
        return f"{x:.3g}"
    if float(x) == int(x):
        return f"{int(x):,}"
    return f"{x:,.3g}"
