"""Runs without the GIL: fits on two Python threads at once, and Ctrl-C during a fit."""

from __future__ import annotations

import signal
import sys
import threading

import numpy as np
import pytest

import untra
from conftest import EXAMPLE, README_PARAMS, routes


def fitted(est):
    return (est.labels_.tolist(), est.memberships_.tolist(), est.n_iter_, est.changes_.tolist(),
            [[(s.cols.tolist(), s.rows.tolist(), s.mem, s.non_mem, s.hes) for s in c] for c in est.centroids_])


def test_two_fits_at_once_equal_the_serial_fits():
    synthetic = routes(300, samples=20, seed=4)
    jobs = [
        (lambda: untra.RivOvEDED(**README_PARAMS), EXAMPLE),
        (lambda: untra.TrFCM(0.05, 16, n_clusters=4, epsilon=2000, side=-80, random_state=2, n_jobs=2), synthetic),
    ]
    serial = [fitted(make().fit(X)) for make, X in jobs]
    for _ in range(2):
        results = [None, None]
        errors = []
        start = threading.Barrier(2)

        def work(k):
            try:
                make, X = jobs[k]
                est = make()
                start.wait()
                results[k] = fitted(est.fit(X))
            except BaseException as e:  # reported below
                errors.append(e)

        threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not errors
        assert results == serial


class SignalOnLine:
    """A standard error stream that sends SIGINT to the main thread when a line starting with
    `trigger` is written: at once from the writing call, or from another thread."""

    def __init__(self, trigger, from_thread):
        self.trigger = trigger
        self.from_thread = from_thread
        self.lines = []
        self.sent = False

    def write(self, text):
        self.lines.append(text)
        if text.startswith(self.trigger) and not self.sent:
            self.sent = True
            kill = lambda: signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
            if self.from_thread:
                threading.Thread(target=kill).start()
            else:
                kill()
        return len(text)

    def flush(self):
        pass


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="signals reach the main thread")
@pytest.mark.parametrize("from_thread", [True, False], ids=["signal while waiting", "signal while writing progress"])
def test_ctrl_c_stops_the_run_with_keyboard_interrupt(monkeypatch, from_thread):
    X = routes(3000, seed=1)
    params = dict(min_support=0.05, tau=20, n_clusters=4, epsilon=2000, side=-100, random_state=3, n_jobs=2)
    stream = SignalOnLine("stage uncertainty", from_thread)
    monkeypatch.setattr(sys, "stderr", stream)
    with pytest.raises(KeyboardInterrupt) as e:
        untra.RivOvEDED(**params, verbose=True).fit(X)
    monkeypatch.undo()
    assert stream.sent
    # the run itself was stopped before its clustering ended, not only the wait for it
    assert "untra: the run was stopped at its next stage or iteration" in getattr(e.value, "__notes__", [])
    assert not any(line.startswith("stage clustering") for line in stream.lines)
    # the interpreter goes on: the same estimator fits again
    small = untra.RivOvEDED(**README_PARAMS)
    assert np.array_equal(small.fit(EXAMPLE).labels_, untra.RivOvEDED(**README_PARAMS).fit(EXAMPLE).labels_)


def test_progress_lines_go_to_the_error_stream(capsys):
    est = untra.RivOvEDED(**README_PARAMS, verbose=True).fit(EXAMPLE)
    out, err = capsys.readouterr()
    assert out == ""
    lines = err.splitlines()
    stages = [line.split(":")[0] for line in lines if line.startswith("stage ")]
    assert stages == ["stage bounds", "stage densities", "stage uncertain trajectories", "stage uncertainty",
                      "stage clustering"]
    iterations = [line for line in lines if line.startswith("iteration ")]
    assert len(iterations) == est.n_iter_ - 1
    for line, change in zip(iterations, est.changes_):
        assert f"change {change:g}," in line
    untra.RivOvEDED(**README_PARAMS).fit(EXAMPLE)
    assert capsys.readouterr() == ("", "")
