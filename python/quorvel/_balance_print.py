"""The printed report of fold_balance(), as the R package prints it. One
variable: its tables. Several: the fold sizes, a line per variable with its
criterion and floor, then the shares of the first MAX_VARIABLES variables."""
import pandas as pd

DIGITS = 3
# Beyond these the report points to the attributes instead of printing all.
MAX_VARIABLES = 10
MAX_STRATA = 12


def balance_text(balance, digits=DIGITS, max_variables=MAX_VARIABLES):
    if len(balance.variables) > 1:
        lines = _variables_lines(balance, digits, max_variables)
    else:
        lines = _one_variable_lines(balance, digits)
    return "\n".join(lines + [_sizes_line(balance, digits)])


def _significant(x, digits):
    return f"{x:.{digits}g}"


def _grouped_text(balance):
    return "" if balance.n_groups is None else f" in {balance.n_groups} groups"


def _table(frame, float_digits=None):
    frame = frame.copy()
    frame.columns = [str(column) for column in frame.columns]
    formatter = None if float_digits is None else (lambda x: f"{x:.{float_digits}f}")
    return frame.to_string(float_format=formatter, max_cols=MAX_STRATA + 2)


def criterion_label(balance):
    if balance.target is None:
        return "Mean sd of stratum shares across folds"
    return ("Mean sd across the sides of each stratum's share minus the side's share of "
            "all observations")


def _floor_line(balance, digits):
    how = ("as evenly" if balance.target is None
           else "in the sides' proportions as closely")
    return (f"Floor (each stratum split {how} as whole counts allow): "
            f"{_significant(balance.floor, digits)}")


def _sizes_line(balance, digits):
    observations = balance.per_fold["observations"].to_numpy()
    if balance.target is None:
        low, high = balance.size_range
        return (f"Fold sizes: {low} to {high} observations (range "
                f"{_significant(100 * balance.size_spread, digits)}% of the mean size)")
    sides = [f"{fold} {int(count)} observations "
             f"({_significant(100 * share, digits)}%)"
             for fold, count, share in zip(balance.per_fold["fold"], observations,
                                           balance.target)]
    return "Sizes: " + ", ".join(sides)


def _one_variable_lines(balance, digits):
    variable = next(iter(balance.variables.values()))
    n_folds, n_strata = variable.counts.shape
    n_obs = int(balance.per_fold["observations"].sum())
    counts = variable.counts.copy()
    counts.columns = [str(column) for column in counts.columns]
    counts["total"] = counts.sum(axis=1)
    if balance.n_groups is not None:
        counts["groups"] = balance.per_fold["groups"].to_numpy()
    lines = [f"Fold balance: {n_folds} {'sides' if balance.target is not None else 'folds'}, "
             f"{n_obs} observations{_grouped_text(balance)}, {n_strata} strata", "",
             "Observations per stratum and fold:", _table(counts), "",
             "Share of each stratum per fold:", _table(variable.shares, digits), "",
             f"{criterion_label(balance)}: {_significant(balance.criterion, digits)}",
             _floor_line(balance, digits)]
    return lines


def _variables_lines(balance, digits, max_variables):
    variables = balance.variables
    n_obs = int(balance.per_fold["observations"].sum())
    sizes = balance.per_fold[["fold", "observations", "groups"]]
    if balance.n_groups is None:
        sizes = sizes.drop(columns="groups")
    label = criterion_label(balance)
    summary = pd.DataFrame({
        "variable": list(variables),
        "strata": [v.counts.shape[1] for v in variables.values()],
        "criterion": [_significant(v.criterion, digits) for v in variables.values()],
        "floor": [_significant(v.floor, digits) for v in variables.values()],
    })
    lines = [f"Fold balance: {len(balance.per_fold)} "
             f"{'sides' if balance.target is not None else 'folds'}, {n_obs} observations"
             f"{_grouped_text(balance)}, {len(variables)} stratification variables", "",
             "Observations per fold:", sizes.to_string(index=False), "",
             f"Each variable: {label[0].lower() + label[1:]}, and its floor:",
             summary.to_string(index=False), "", "Share of each stratum per fold:"]
    shown = list(variables)[:max_variables]
    for name in shown:
        lines += [f"{name}:", _table(variables[name].shares, digits)]
    if len(shown) < len(variables):
        lines.append(f"({len(variables) - len(shown)} more variables: see .variables)")
    lines += ["", f"Mean over the {len(variables)} variables of their criteria: "
                  f"{_significant(balance.criterion, digits)}",
              _floor_line(balance, digits)]
    return lines
