"""The estimators and functions against the program and the C++ API on the bundled example."""

from __future__ import annotations

from pathlib import Path
from typing import List

import numpy as np
import pytest

import untra
from conftest import EXAMPLE, README_ARGS, README_PARAMS

# The README's example for RivOv-E-DED, and Tr-FCM with the program's own distance default.
TRFCM_ARGS = ["0.05", "20", "-diff", "0", "-epsilon", "50000", "-delta_sigma", "0.5", "-side", "-100",
              "-cl", "4", "-alg", "1", "-dfunc", "2", "-seed", "11"]
TRFCM_PARAMS = {k: v for k, v in README_PARAMS.items() if k != "gfunc"}
CASES = [
    pytest.param(untra.RivOvEDED, README_PARAMS, README_ARGS, id="RivOvEDED"),
    pytest.param(untra.TrFCM, TRFCM_PARAMS, TRFCM_ARGS, id="TrFCM"),
]


def square(c: int, r: int, s: float) -> str:
    x0, y0 = c * s, r * s
    x1, y1 = x0 + s, y0 + s
    a, b, cc, d = (f"{v:.6f}" for v in (x0, y0, x1, y1))
    return f"POLYGON (({a} {b}, {a} {d}, {cc} {d}, {cc} {b}, {a} {b}))\n\n"


def slice_files(folder: Path, prefix: str, slices: List[untra.Slice], side: float) -> None:
    """The slices' cells are those of the program's <prefix>_Tau_<k>.wkt files, square by square."""
    assert not (folder / f"{prefix}_Tau_{len(slices) + 1}.wkt").exists()
    for k, s in enumerate(slices, start=1):
        text = (folder / f"{prefix}_Tau_{k}.wkt").read_text()
        assert text == "".join(square(c, r, side) for c, r in zip(s.cols.tolist(), s.rows.tolist())), (prefix, k)


@pytest.mark.parametrize("estimator, params, args", CASES)
def test_clustering_matches_program(run_program, cpp_memberships, estimator, params, args):
    folder = run_program(*args, "-runID", "run")
    est = estimator(**params).fit(EXAMPLE)
    program_labels = [int(line) for line in (folder / "run").read_text().split()]
    assert est.labels_.tolist() == program_labels
    # the report line's iteration count and first initial centroid
    report = (folder / "report.txt").read_text()
    assert f"itter:{est.n_iter_}\t" in report
    assert f"\tinit:{est.init_}\t" in report
    assert len(est.changes_) == est.n_iter_ - 1
    # memberships bit for bit with the C++ API's run
    cpp = cpp_memberships(*args)
    assert [row[0] for row in cpp] == program_labels
    assert est.memberships_.shape == (40, 4)
    assert est.memberships_.tolist() == [row[1:] for row in cpp]
    # the centroid cells of every cluster and slice, as the program's WKT files hold them
    for j, c in enumerate(est.centroids_):
        slice_files(folder, f"runV{j}", c, est.side_)


@pytest.mark.parametrize("form", ["path", "arrays", "dict", "frame", "tracks"])
def test_every_input_form_gives_the_program_run(run_program, form):
    pd = pytest.importorskip("pandas") if form == "frame" else None
    tracks = untra.as_tracks(EXAMPLE)
    arrays = tracks.arrays()
    if form == "path":
        X, kw = str(EXAMPLE), {}
    elif form == "arrays":
        X, kw = arrays, {"ids": tracks.ids}
    elif form == "dict":
        X, kw = dict(zip(tracks.ids, arrays)), {}
    elif form == "frame":
        rows = [(i, *s) for i, a in zip(tracks.ids, arrays) for s in a.tolist()]
        X = pd.DataFrame(rows, columns=["storm", "time", "east", "north"])
        kw = dict(id_col="storm", t_col="time", x_col="east", y_col="north")
    else:
        X, kw = tracks, {}
    est = untra.RivOvEDED(**README_PARAMS).fit(X, **kw)
    folder = run_program(*README_ARGS, "-runID", "run")
    assert est.labels_.tolist() == [int(v) for v in (folder / "run").read_text().split()]
    assert est.ids_ == tracks.ids


def test_fits_are_deterministic_for_any_thread_count():
    first = untra.RivOvEDED(**README_PARAMS).fit(EXAMPLE)
    for n_jobs in (1, 3, None):
        again = untra.RivOvEDED(**README_PARAMS, n_jobs=n_jobs).fit(EXAMPLE)
        assert np.array_equal(again.labels_, first.labels_)
        assert np.array_equal(again.memberships_, first.memberships_)
        assert np.array_equal(again.changes_, first.changes_)
        for a, b in zip(again.centroids_, first.centroids_):
            assert [(s.cols.tolist(), s.rows.tolist(), s.mem, s.non_mem, s.hes) for s in a] == [
                (s.cols.tolist(), s.rows.tolist(), s.mem, s.non_mem, s.hes) for s in b
            ]


CENTRA_ARGS = ["0.05", "20", "-epsilon", "50000", "-side", "-100"]


@pytest.mark.parametrize("function, alg, prefix", [(untra.centra, "3", "Centra"), (untra.tx_centra, "4", "TX_CenTra")])
def test_centroid_trajectory_matches_program(run_program, function, alg, prefix):
    folder = run_program(*CENTRA_ARGS, "-alg", alg)
    c = function(EXAMPLE, 0.05, 20, epsilon=50000, side=-100)
    assert len(c) > 0
    slice_files(folder, EXAMPLE.name + prefix, list(c), c.side)


def test_sample_matches_program(run_program):
    folder = run_program("0.05", "20", "-side", "-100", "-cl", "5", "-alg", "5", "-runID", "picked")
    s = untra.sample(EXAMPLE, 20, n_picks=5, side=-100)
    lines = (folder / "picked").read_text().splitlines()
    assert s.indices.tolist() == [int(line.split()[0]) for line in lines]
    tracks = untra.as_tracks(EXAMPLE)
    assert s.ids == [tracks.ids[i] for i in s.indices.tolist()]
    for i, a in zip(s.indices.tolist(), s.trajectories):
        assert np.array_equal(a, tracks.array(i))
