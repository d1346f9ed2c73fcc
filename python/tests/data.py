"""Small grouped data sets for the tests."""
import numpy as np
import pandas as pd


def grouped(n_groups=120, n_strata=3, seed=0, max_size=8):
    """Groups of 1 to max_size rows whose strata vary within the group, with
    skewed stratum shares; rows in random order."""
    rng = np.random.default_rng(seed)
    size = rng.integers(1, max_size + 1, n_groups)
    groups = np.repeat(np.arange(n_groups), size)
    share = 1.0 / np.arange(1, n_strata + 1) ** 1.5
    y = rng.choice(n_strata, len(groups), p=share / share.sum())
    rows = rng.permutation(len(groups))
    return y[rows], groups[rows]


def grouped_frame(seed=0):
    y, groups = grouped(seed=seed)
    rng = np.random.default_rng(seed + 1)
    frame = pd.DataFrame({"outcome": y,
                          "sex": rng.choice(["f", "m"], len(y)),
                          "site": pd.Categorical(rng.choice(["x", "y", "z", "w"], len(y)))})
    return frame, groups
