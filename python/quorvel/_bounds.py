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


def _per_variable(n_strata):
    """The number of strata of each variable: a sequence, or one number for
    one variable."""
    if isinstance(n_strata, numbers.Real):
        return [float(n_strata)]
    return [float(count) for count in n_strata]


# The R package computes the same estimates (R/work_bounds.R), variable by
# variable, never from the joint cells of the variables.
def placement_steps(n, n_groups, n_strata, k, method):
    """Steps of the placement: groups x folds x (the group's strata (x folds
    for "balance") + all strata), with the group's strata estimated from the
    rows: at most one stratum per observation in each variable."""
    counts = _per_variable(n_strata)
    per_group = sum(min(n / n_groups, count) for count in counts)
    all_strata = sum(counts)
    per_fold = per_group * k + all_strata if method == "balance" else per_group + all_strata
    return float(n_groups) * k * per_fold


def placement_table_bytes(n, n_strata, k):
    """Bytes of the engine's tables: counts and shares of strata x folds, and
    the scores of one group's strata in every fold."""
    counts = _per_variable(n_strata)
    return 8.0 * k * (3 * sum(counts) + sum(min(n, count) for count in counts))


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


def check_placement_cost(n, n_groups, n_strata, k, method, max_steps, max_table_bytes,
                         names=None):
    """TooCostlyError when the placement exceeds a bound. n_strata: the
    number of strata of each variable (names: their names), or one number."""
    steps = placement_steps(n, n_groups, n_strata, k, method)
    table = placement_table_bytes(n, n_strata, k)
    if steps <= max_steps and table <= max_table_bytes:
        return
    counts = _per_variable(n_strata)
    all_strata = sum(counts)
    many = [j for j, count in enumerate(counts) if count > many_strata(n)]
    if many:
        where = f" in variable {names[many[0]]!r}" if names and len(counts) > 1 else ""
        cause = (f"{format_count(counts[many[0]])} strata among {format_count(n)} "
                 f"observations{where} (the strata look continuous: bin them, e.g. with "
                 "pandas.qcut())")
    elif method == "balance" and all_strata * 10 < k:
        cause = (f"n_splits={format_count(k)} folds (use fewer folds, or method='greedy', "
                 "whose cost grows with the folds rather than their square)")
    else:
        variables = f" in {len(counts)} variables" if len(counts) > 1 else ""
        cause = (f"n_splits={format_count(k)} folds, {format_count(n_groups)} groups and "
                 f"{format_count(all_strata)} strata{variables} (use fewer folds or fewer "
                 "strata)")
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


def check_repeat_cost(n, n_groups, n_strata, k, n_repeats, method, max_steps,
                      max_table_bytes):
    """TooCostlyError when all repeats together exceed a bound: their fold
    ids (n_repeats x n int32) or their placements (n_repeats placements), as
    the R package's repeated_group_folds() bounds them."""
    if n_repeats == 1:
        return
    table = float(n_repeats) * (4.0 * n + 64)
    if table > max_table_bytes:
        raise TooCostlyError(
            f"n_repeats={format_count(n_repeats)} would need fold ids of "
            f"{format_count(table)} bytes (limit {format_count(max_table_bytes)}, "
            "max_table_bytes): use fewer repeats. Pass math.inf as the bound to go ahead "
            "anyway.")
    steps = float(n_repeats) * placement_steps(n, n_groups, n_strata, min(k, n_groups), method)
    if steps > max_steps:
        raise TooCostlyError(
            f"n_repeats={format_count(n_repeats)} would need about {format_count(steps)} "
            f"steps, hours of work (limit {format_count(max_steps)}, max_steps): use fewer "
            "repeats. Pass math.inf as the bound to go ahead anyway.")


def format_count(x):
    if isinstance(x, float) and math.isinf(x):
        return "inf"
    if x >= 1e15:
        return f"{x:.3g}"
    if float(x) == int(x):
        return f"{int(x):,}"
    return f"{x:,.3g}"
