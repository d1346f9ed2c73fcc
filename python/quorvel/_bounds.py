"""Bounds on the work and memory of one placement, checked before anything
is allocated, as the R package checks them (its options quorvel.max_steps
and quorvel.max_table_bytes are the keyword arguments max_steps and
max_table_bytes here; math.inf goes ahead with anything).

Placing a group scores every fold: "balance" recomputes, for each fold, the
shares of the group's strata across all folds and averages over all strata;
"greedy" sums the group's counts against each fold and, on near ties, runs
over all strata. One step of the estimates takes about 1 to 6 ns.
"""
import math
import numbers
import warnings

DEFAULT_MAX_STEPS = 5e10
DEFAULT_MAX_TABLE_BYTES = 2.0**31


class TooCostlyError(ValueError):
    """The placement would take far longer, or far more memory, than is
    sensible; the message names the cause, the remedy and the bound."""


class ManyStrataWarning(UserWarning):
    """The strata look like a continuous variable or an id."""


def check_bound(value, name, default):
    if value is None:
        return default
    if (isinstance(value, bool) or not isinstance(value, numbers.Real)
            or math.isnan(value) or value <= 0):
        raise ValueError(f"{name} must be a positive number (math.inf for no bound), not {value!r}.")
    return float(value)


def placement_steps(n, n_groups, n_strata, k, method):
    per_group = min(n / n_groups, n_strata)
    per_fold = per_group * k + n_strata if method == "balance" else per_group + n_strata
    return float(n_groups) * k * per_fold


def placement_table_bytes(n, n_strata, k):
    return 8.0 * k * (3 * n_strata + min(n, n_strata))


def many_strata(n):
    """More strata than this look like a continuous variable or an id."""
    return max(20, n / 5)


def warn_many_strata(n_strata, n, name="y"):
    warnings.warn(
        f"{name} has {format_count(n_strata)} distinct values among {format_count(n)} "
        "observations: it looks like a continuous variable or an id. Every value is a "
        "stratum of its own; bin it first, e.g. with pandas.cut() or pandas.qcut().",
        ManyStrataWarning,
        stacklevel=5,
    )


def check_placement_cost(n, n_groups, n_strata, k, method, max_steps, max_table_bytes):
    steps = placement_steps(n, n_groups, n_strata, k, method)
    table = placement_table_bytes(n, n_strata, k)
    if steps <= max_steps and table <= max_table_bytes:
        return
    if n_strata > many_strata(n):
        cause = (f"{format_count(n_strata)} strata among {format_count(n)} observations (the "
                 "strata look continuous: bin them, e.g. with pandas.qcut())")
    elif method == "balance" and n_strata * 10 < k:
        cause = (f"n_splits={format_count(k)} folds (use fewer folds, or method='greedy', "
                 "whose cost grows with the folds rather than their square)")
    else:
        cause = (f"n_splits={format_count(k)} folds, {format_count(n_groups)} groups and "
                 f"{format_count(n_strata)} strata (use fewer folds or fewer strata)")
    if table > max_table_bytes:
        what = (f"tables of {format_count(table)} bytes (limit {format_count(max_table_bytes)}, "
                "max_table_bytes)")
    else:
        what = (f"about {format_count(steps)} steps, hours of work (limit "
                f"{format_count(max_steps)}, max_steps)")
    raise TooCostlyError(
        f"Method '{method}' would need {what} for {cause}. "
        "Pass math.inf as the bound to go ahead anyway."
    )


def format_count(x):
    if isinstance(x, float) and math.isinf(x):
        return "inf"
    if x >= 1e15:
        return f"{x:.3g}"
    if float(x) == int(x):
        return f"{int(x):,}"
    return f"{x:,.3g}"
