"""Random labels through the Python recoding (quorvel._labels.dense_ids),
checked against a plain reference: the labels sorted as Python sorts them
(numbers by value, strings by code point) and each element's id its rank.

Covers what the native harness can't reach: strings (with NUL characters,
trailing ones included, and non-ASCII code points) in lists, object arrays,
pandas Series and numpy string and bytes arrays (which hold their elements
without trailing NULs: the reference takes them as numpy stores them), and
integers of every numpy width around their limits (uint64 beyond 2**63,
int8 whose differences overflow int8) in the counting path and, with a
range too wide to count, in the hashing path.

In about one input in twenty, with Dask installed, random string groups
and strata (NULs and the escape character "\x01" among them, as str, bytes
or pandas strings) go through quorvel.dask on a few partitions: every row
must get the fold that the same labels recoded to their ranks give in
memory.

Usage: python tools/fuzz/fuzz_labels.py [SECONDS] [SEED]
Exits non-zero, printing the input, at the first difference.
"""
import sys
import time

import numpy as np
import pandas as pd

from quorvel import stratified_group_folds
from quorvel._labels import dense_ids

ALPHABET = ["a", "b", "\0", "\u00e9", "Z", "\U0001f600", "0", "\x01"]
INTEGER_KINDS = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32,
                 np.uint64]


def random_strings(rng, n):
    pool = []
    for _ in range(rng.integers(1, 8)):
        text = "".join(rng.choice(ALPHABET, rng.integers(0, 4)))
        if pool and rng.random() < 0.5:
            # Another label and a NUL before more: the labels a hash of C
            # strings, which ends at the NUL, would take for one.
            text = pool[rng.integers(len(pool))] + "\0" + text
        pool.append(text)
    return [pool[i] for i in rng.integers(0, len(pool), n)]


def random_integers(rng, n):
    kind = INTEGER_KINDS[rng.integers(len(INTEGER_KINDS))]
    info = np.iinfo(kind)
    # Near the bottom, the top or zero; now and then spread over the whole type.
    anchor = [info.min, info.max, 0][rng.integers(3)]
    if rng.random() < 0.2:
        values = [int(rng.integers(info.min, info.max, endpoint=True, dtype=kind))
                  for _ in range(n)]
    else:
        values = [min(max(anchor + int(d), info.min), info.max)
                  for d in rng.integers(-300, 300, n)]
    return np.array(values, dtype=kind)


def ranks(values):
    order = {value: i for i, value in enumerate(sorted(set(values)))}
    return np.array([order[value] for value in values])


def check_dask(rng, dask, dask_folds):
    """Folds of random string labels on Dask against the folds of their
    ranks in memory."""
    n = int(rng.integers(4, 60))
    groups, strata = random_strings(rng, n), random_strings(rng, n)
    if len(set(groups)) < 2:
        return None
    kind = rng.integers(3)
    if kind == 1:
        groups, strata = ([value.encode() for value in labels] for labels in (groups, strata))
    rows = pd.DataFrame({"g": groups, "s": strata}, dtype="string" if kind == 2 else object)
    ddf = dask.dataframe.from_pandas(rows, npartitions=int(rng.integers(1, 5)))
    with dask.config.set(scheduler="sync"):
        got = dask_folds(ddf, "g", "s", 2).compute().to_numpy()
    expected = stratified_group_folds(ranks(strata), ranks(groups), 2)
    if not np.array_equal(got, expected):
        raise AssertionError(f"Dask folds {got.tolist()} differ from {expected.tolist()}")
    return rows


def check(values):
    labels = dense_ids(values, "x")
    plain = [int(v) if isinstance(v, np.integer) else v for v in list(values)]
    expected = sorted(set(plain))
    got = [int(v) if isinstance(v, np.integer) else v for v in labels.values]
    if got != expected or [expected[i] for i in labels.ids] != plain:
        raise AssertionError(f"labels differ for {values!r}: {got!r} vs {expected!r}")
    if np.shares_memory(labels.ids, np.asarray(values)):
        raise AssertionError("the ids share memory with the labels")


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    rng = np.random.default_rng(seed)
    dask, dask_folds = dask_entry()
    end = time.monotonic() + seconds
    runs = dask_runs = 0
    while time.monotonic() < end:
        n = int(rng.integers(1, 40))
        if dask is not None and rng.random() < 0.05:
            values = None
            try:
                values = check_dask(rng, dask, dask_folds)
            except Exception:
                print(f"fuzz_labels: finding after {runs} inputs (seed {seed}) on Dask: "
                      f"{values!r}")
                raise
            dask_runs += values is not None
            continue
        if rng.random() < 0.5:
            strings = random_strings(rng, n)
            container = rng.integers(5)
            values = (strings if container == 0 else
                      np.array(strings, dtype=object) if container == 1 else
                      pd.Series(strings, dtype=object) if container == 2 else
                      np.array(strings) if container == 3 else
                      np.array([value.encode() for value in strings]))
        else:
            values = random_integers(rng, n)
        try:
            check(values)
        except Exception:
            print(f"fuzz_labels: finding after {runs} inputs (seed {seed}): {values!r}")
            raise
        runs += 1
    on_dask = (f", {dask_runs} through Dask" if dask is not None else
               " (Dask not installed: its path not fuzzed)")
    print(f"fuzz_labels: {runs} inputs{on_dask} in {seconds:g} s, no findings")


def dask_entry():
    try:
        import dask
        import dask.dataframe  # noqa: F401
        from quorvel.dask import stratified_group_folds as dask_folds
    except ImportError:
        return None, None
    return dask, dask_folds


if __name__ == "__main__":
    main()
