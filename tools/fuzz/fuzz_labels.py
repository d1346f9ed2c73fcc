"""Random labels through the Python recoding (quorvel._labels.dense_ids),
checked against a plain reference: the labels sorted as Python sorts them
(numbers by value, strings by code point) and each element's id its rank.

Covers what the native harness can't reach: strings (with NUL characters,
trailing ones included, and non-ASCII code points) in lists, object arrays
and pandas Series, and integers of every numpy width around their limits
(uint64 beyond 2**63, int8 whose differences overflow int8) in the counting
path and, with a range too wide to count, in the hashing path.

Usage: python tools/fuzz/fuzz_labels.py [SECONDS] [SEED]
Exits non-zero, printing the input, at the first difference.
"""
import sys
import time

import numpy as np
import pandas as pd

from quorvel._labels import dense_ids

ALPHABET = ["a", "b", "\0", "\u00e9", "Z", "\U0001f600", "0"]
INTEGER_KINDS = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32,
                 np.uint64]


def random_strings(rng, n):
    pool = ["".join(rng.choice(ALPHABET, rng.integers(0, 4))) for _ in range(rng.integers(1, 8))]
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
    end = time.monotonic() + seconds
    runs = 0
    while time.monotonic() < end:
        n = int(rng.integers(1, 40))
        if rng.random() < 0.5:
            strings = random_strings(rng, n)
            container = rng.integers(3)
            values = (strings if container == 0 else
                      np.array(strings, dtype=object) if container == 1 else
                      pd.Series(strings, dtype=object))
        else:
            values = random_integers(rng, n)
        try:
            check(values)
        except Exception:
            print(f"fuzz_labels: finding after {runs} inputs (seed {seed}): {values!r}")
            raise
        runs += 1
    print(f"fuzz_labels: {runs} inputs in {seconds:g} s, no findings")


if __name__ == "__main__":
    main()
