"""Ctrl-C during a long placement stops the engine with KeyboardInterrupt,
and the next call works as before."""
import os
import signal
import threading

import numpy as np
import pytest

from quorvel import stratified_group_folds


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(),
                    reason="signals reach the main thread only")
def test_sigint_raises_keyboard_interrupt():
    rng = np.random.default_rng(0)
    n = 2_000_000
    groups = rng.integers(0, n // 10, n)
    y = rng.integers(0, 5, n)
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            for _ in range(20):  # each call takes seconds: the first is interrupted
                stratified_group_folds(y, groups, 10)
    finally:
        timer.cancel()
    small = stratified_group_folds(y[:1000], groups[:1000] % 50, 5)
    assert set(np.unique(small)) == set(range(5))
