"""Seconds of one placement while another Python thread is busy, against the
same call on a quiet interpreter, at Python's default switch interval and at
a short one. A call that took the GIL for its interrupt polls would wait for
the busy thread at each poll; the engine polls on the main thread only, at
most every 100 ms, so the ratio stays near 1 (the machine's other load
aside: compare the ratios of one run).

Usage: .venv/bin/python bench/python/busy_thread.py [ROWS]
"""
import sys
import threading
import time

import numpy as np

from quorvel import stratified_group_folds


def timed(call, repeats=3):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    n = int(float(sys.argv[1])) if len(sys.argv) > 1 else 1_000_000
    rng = np.random.default_rng(0)
    y = rng.integers(0, 5, n)
    groups = rng.integers(0, n // 10, n)
    call = lambda: stratified_group_folds(y, groups, 5)  # noqa: E731
    print("| switch interval | quiet s | busy thread s | busy / quiet |")
    print("| --- | --- | --- | --- |")
    for interval in (0.005, 0.00005):
        sys.setswitchinterval(interval)
        quiet = timed(call)
        stop = threading.Event()

        def spin():
            x = 0
            while not stop.is_set():
                x += 1

        spinner = threading.Thread(target=spin)
        spinner.start()
        try:
            busy = timed(call)
        finally:
            stop.set()
            spinner.join()
        print(f"| {interval * 1000:g} ms | {quiet:.3f} | {busy:.3f} | {busy / quiet:.2f} |")
    sys.setswitchinterval(0.005)


if __name__ == "__main__":
    main()
