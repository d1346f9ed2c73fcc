"""The counts entry gives each group the fold that the rows behind the
counts give it, with one or several strata columns."""
import numpy as np
import pandas as pd

from quorvel import stratified_group_folds, stratified_group_folds_counts

from data import grouped_frame


def test_counts_give_the_folds_of_the_rows():
    frame, groups = grouped_frame(seed=41)
    frame["g"] = groups
    for strata in ("outcome", ["outcome", "sex"], ["sex", "site", "outcome"]):
        columns = [strata] if isinstance(strata, str) else strata
        counts = frame.groupby(["g"] + columns, observed=True).size().reset_index(name="n")
        # zero counts are ignored
        counts = pd.concat([counts, counts.head(3).assign(n=0)], ignore_index=True)
        by_group = stratified_group_folds_counts(counts.sample(frac=1, random_state=0),
                                                 "g", strata, "n", 4)
        rows = stratified_group_folds(frame[columns] if len(columns) > 1 else frame[strata],
                                      groups, 4)
        assert np.array_equal(by_group.set_index("g")["fold"][groups].to_numpy(), rows)


def test_shuffled_counts_are_reproducible():
    frame, groups = grouped_frame(seed=42)
    counts = frame.assign(g=groups).groupby(["g", "outcome"]).size().reset_index(name="n")
    a = stratified_group_folds_counts(counts, "g", "outcome", "n", 3, shuffle=True,
                                      random_state=4)
    b = stratified_group_folds_counts(counts, "g", "outcome", "n", 3, shuffle=True,
                                      random_state=4)
    assert a.equals(b)
