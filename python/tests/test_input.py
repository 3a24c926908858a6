"""What the estimators take: every input form's faults, every option's checks, the estimator protocol."""

from __future__ import annotations

import pickle

import numpy as np
import pytest

import untra
from conftest import EXAMPLE, README_PARAMS, routes

GOOD = np.array([[0.0, 0.0, 0.0], [3600.0, 1000.0, 500.0]])
NAN, INF = float("nan"), float("inf")

BAD_TRAJECTORIES = [
    ("empty list", [], "The data set holds no sample, so no grid can be laid over it"),
    ("only empty trajectories", [np.empty((0, 3))], "The data set holds no sample"),
    ("two columns", [GOOD, np.zeros((4, 2))],
     "trajectory 1 (counted from 0) must be an array of shape (n, 3) holding t, x, y; its shape is (4, 2)"),
    ("one dimension", [np.zeros(3)], "trajectory 0 (counted from 0) must be an array of shape (n, 3)"),
    ("three dimensions", [np.zeros((1, 2, 3))], "its shape is (1, 2, 3)"),
    ("nan time", [GOOD, np.array([[NAN, 1.0, 2.0]])],
     "trajectory 1 (counted from 0) holds a value that is not a finite number: nan (sample 0, t)"),
    ("infinite x", [np.array([[0.0, 1.0, 2.0], [1.0, -INF, 2.0]])],
     "not a finite number: -inf (sample 1, x)"),
    ("infinite y", [np.array([[0.0, 1.0, INF]])], "not a finite number: inf (sample 0, y)"),
    ("text", [GOOD, "0 1 2"], "trajectory 1 (counted from 0) is not an array of numbers"),
    ("objects", [GOOD, [{"t": 0}]], "trajectory 1 (counted from 0) is not an array of numbers"),
    ("single array", GOOD, "an array of trajectories must have shape (trajectories, n, 3)"),
    ("wrong id count", ([GOOD, GOOD], ["a"]), "ids holds 1 identifiers for 2 trajectories"),
]


@pytest.mark.parametrize("X, message", [pytest.param(x, m, id=i) for i, x, m in BAD_TRAJECTORIES])
def test_bad_trajectories_raise_value_error(X, message):
    ids = None
    if isinstance(X, tuple):
        X, ids = X
    with pytest.raises(ValueError) as e:
        untra.RivOvEDED(0.05, 20).fit(X, ids=ids)
    assert message in str(e.value)
    assert not str(e.value).endswith("\n")


@pytest.mark.parametrize(
    "content, error, message",
    [
        ("a 3 0 1 2 3 4 5", ValueError, "bad.txt: record 0 (counted from 0) ends inside its samples"),
        ("a 1 0 1 2\nb 2 0 1 2 3 nan 5", ValueError,
         'bad.txt: record 1 (counted from 0) holds a value that is not a finite number: "nan"'),
        (None, FileNotFoundError, "bad.txt"),
    ],
    ids=["cut record", "nan", "missing"],
)
def test_bad_files_raise_the_loaders_message(tmp_path, content, error, message):
    path = tmp_path / "bad.txt"
    if content is not None:
        path.write_text(content)
    with pytest.raises(error) as e:
        untra.TrFCM(0.05, 20).fit(path)
    assert message in str(e.value)


def test_a_folder_raises_its_name_and_the_reason(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as e:
        untra.TrFCM(0.05, 20).fit(".")
    assert str(e.value) == "cannot open the file .: Is a directory"


def test_bad_frames_raise_value_error():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"id": ["a", "a", "b"], "t": [0, 1, 0], "x": [0.0, 1.0, 2.0], "y": [0.0, 1.0, 2.0]})
    with pytest.raises(ValueError, match=r"no column 'time'.*its columns are 'id', 't', 'x', 'y'"):
        untra.TrFCM(0.05, 20).fit(frame, t_col="time")
    with pytest.raises(ValueError, match="identifier column 'id' holds missing values"):
        untra.TrFCM(0.05, 20).fit(frame.assign(id=["a", None, "b"]))
    with pytest.raises(ValueError, match="column 'x' does not hold numbers"):
        untra.TrFCM(0.05, 20).fit(frame.assign(x=["0", "east", "2"]))
    with pytest.raises(ValueError, match=r"trajectory 1 \(counted from 0\) holds a value that is not a finite"):
        untra.TrFCM(0.05, 20).fit(frame.assign(y=[0.0, 1.0, np.nan]))
    with pytest.raises(ValueError, match="holds no sample"):
        untra.TrFCM(0.05, 20).fit(frame.iloc[:0])
    with pytest.raises(TypeError, match="not int"):
        untra.TrFCM(0.05, 20).fit(7)


def test_frames_group_rows_by_identifier_in_order_of_first_rows():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame(
        {
            "who": ["b", "a", "b", "a", "c"],
            "when": pd.to_datetime(["1970-01-01 00:00:10", "1970-01-01", "1970-01-01 00:01", "1970-01-01 00:00:05",
                                    "1970-01-01"]),
            "x": [1.0, 2.0, 3.0, 4.0, 5.0],
            "y": [6.0, 7.0, 8.0, 9.0, 10.0],
        }
    )
    tracks = untra.as_tracks(frame, id_col="who", t_col="when")
    assert tracks.ids == ["b", "a", "c"]
    assert tracks.array(0).tolist() == [[10.0, 1.0, 6.0], [60.0, 3.0, 8.0]]
    assert tracks.array(1).tolist() == [[0.0, 2.0, 7.0], [5.0, 4.0, 9.0]]
    assert tracks.array(2).tolist() == [[0.0, 5.0, 10.0]]


BAD_OPTIONS = [
    (dict(tau=0), ValueError, "The number of time slices tau must be at least 1; it is 0"),
    (dict(side=0), ValueError, "The grid side must be greater than 0!"),
    (dict(side=10.0), ValueError, "A grid of side 10 would need"),
    (dict(gfunc=5), ValueError, "-gfunc must be 1, 2, 3, 4 or 11; it is 5"),
    (dict(dfunc=0), ValueError, "-dfunc must be 1, 2 or 3; it is 0"),
    (dict(time="later"), ValueError, 'time must be "common" or "own"'),
    (dict(extent="wide"), ValueError, 'extent must be "full" or "robust"'),
    (dict(epsilon_own=-1), ValueError, "epsilon_own must be 0 or more; it is -1.0"),
    (dict(growth_scatter=float("inf")), ValueError, "growth_scatter must be a finite number; it is inf"),
    (dict(n_clusters=0), ValueError, "The number of clusters -cl must be from 1 to the number of trajectories, 40; it is 0"),
    (dict(n_clusters=41), ValueError, "it is 41"),
    (dict(n_jobs=2.5), ValueError, "n_jobs must be an integer; it is 2.5"),
    (dict(min_support="0.05"), ValueError, "min_support must be a number"),
    (dict(epsilon=float("nan")), ValueError, "epsilon must be a finite number"),
    (dict(tau=True), ValueError, "tau must be an integer; it is True"),
    (dict(n_clusters=2**40), ValueError, "n_clusters is out of range"),
    (dict(interpolate="no"), ValueError, "interpolate must be True or False"),
    (dict(init="random"), ValueError, 'init must be "even" or "spread"'),
    (dict(restarts=0), ValueError, "restarts must be at least 1; it is 0"),
    (dict(restarts=10001), ValueError, "restarts must be at most 10000; it is 10001"),
    (dict(density=-5), ValueError, "density must be 0 or more; it is -5"),
    (dict(max_iter=0), ValueError, "max_iter must be at least 1; it is 0"),
    (dict(keep_best="yes"), ValueError, "keep_best must be True or False"),
    (dict(medoids=1), ValueError, "medoids must be True or False"),
    (dict(squares="no"), ValueError, "squares must be True or False"),
    (dict(cluster_index="dunn"), ValueError, 'cluster_index must be "xb" (Xie-Beni) or "fs"'),
    (dict(n_clusters="many"), ValueError, 'n_clusters must be a number, "auto" or a pair (from, to)'),
    (dict(n_clusters=(5, 3)), ValueError, "n_clusters as a range needs 2 <= from <= to"),
    (dict(random_state=2**32), ValueError, "random_state must be from -2**31 to 2**32 - 1"),
    (dict(random_state="seed"), ValueError, "random_state must be None, an integer"),
    (dict(verbose="loud"), ValueError, "verbose must be a bool or an integer"),
]


@pytest.mark.parametrize("change, error, message", BAD_OPTIONS, ids=[str(c) for c, _, _ in BAD_OPTIONS])
def test_options_are_stored_as_given_and_checked_by_fit(change, error, message):
    params = {**README_PARAMS, **change}
    est = untra.RivOvEDED(**params)  # never raises
    assert est.get_params()[next(iter(change))] is change[next(iter(change))]
    with pytest.raises(error) as e:
        est.fit(EXAMPLE)
    assert message in str(e.value)
    assert not hasattr(est, "labels_")


def test_defaults_are_the_programs():
    # Without a preset the arguments resolve to the program's defaults (the distance is the
    # estimator's own: RivOvEDED's ERP, TrFCM's combined distance).
    trfcm = untra.TrFCM(0.05, 20, preset=None).resolved_params()
    assert trfcm == dict(min_support=0.05, tau=20, preset=None, n_clusters=2, epsilon=0.0,
                         epsilon_own=0.0, growth_scatter=0.0, side=None, diff=0.0,
                         delta_sigma=-1.0, gfunc=2, dfunc=2, density=None, interpolate=True, init="even",
                         restarts=1, max_iter=10, keep_best=False, medoids=False, squares=False, cluster_index="xb",
                         time="common", extent="full", random_state=None, n_jobs=None, verbose=False)
    assert untra.RivOvEDED(0.05, 20, preset=None).resolved_params() == {**trfcm, "gfunc": 3}


def test_estimator_protocol():
    est = untra.RivOvEDED(0.05, 20, n_clusters=3)
    assert repr(est) == "RivOvEDED(min_support=0.05, tau=20, n_clusters=3)"
    assert est.set_params(n_clusters=4, random_state=11) is est
    assert est.get_params()["n_clusters"] == 4
    with pytest.raises(ValueError, match="invalid parameter 'clusters' for RivOvEDED"):
        est.set_params(clusters=4)
    # a copy made from the parameters fits the same, also after a round trip through pickle
    copy = pickle.loads(pickle.dumps(type(est)(**est.get_params())))
    est.set_params(**{k: v for k, v in README_PARAMS.items()})
    copy.set_params(**{k: v for k, v in README_PARAMS.items()})
    assert np.array_equal(est.fit_predict(EXAMPLE), copy.fit(EXAMPLE).labels_)
    with pytest.raises(untra.NotFittedError, match="not fitted yet"):
        untra.TrFCM(0.05, 20).to_geodataframe()


def test_random_state_forms():
    X = routes(40, samples=10)
    base = dict(min_support=0.05, tau=10, n_clusters=4, epsilon=2000, side=-50)
    by_int = untra.TrFCM(**base, random_state=7).fit(X)
    by_same_int = untra.TrFCM(**base, random_state=np.int64(7)).fit(X)
    assert by_int.init_ == by_same_int.init_
    assert np.array_equal(by_int.memberships_, by_same_int.memberships_)
    # a generator gives a seed drawn from it: the same generator state, the same run
    a = untra.TrFCM(**base, random_state=np.random.default_rng(5)).fit(X)
    b = untra.TrFCM(**base, random_state=np.random.default_rng(5)).fit(X)
    assert np.array_equal(a.memberships_, b.memberships_)
    # -seed reads a 32-bit value: -1 is 2**32 - 1
    m = untra.TrFCM(**base, random_state=-1).fit(X)
    n = untra.TrFCM(**base, random_state=2**32 - 1).fit(X)
    assert np.array_equal(m.memberships_, n.memberships_)


def test_auto_clusters_choose_by_the_index_and_equal_the_run_of_that_number():
    params = {**README_PARAMS, "n_clusters": "auto", "random_state": 11}
    auto = untra.RivOvEDED(**params).fit(EXAMPLE)
    rows = auto.validity_
    assert [r["n_clusters"] for r in rows] == list(range(2, 13))
    finite = [r for r in rows if r["xie_beni"] != float("inf")]
    best = min(finite, key=lambda r: r["xie_beni"])
    assert auto.n_clusters_ == best["n_clusters"]
    assert auto.memberships_.shape == (40, auto.n_clusters_)
    single = untra.RivOvEDED(**{**params, "n_clusters": auto.n_clusters_}).fit(EXAMPLE)
    assert single.validity_ == []
    assert (single.labels_ == auto.labels_).all()
    by_fs = untra.RivOvEDED(**{**params, "n_clusters": (3, 6), "cluster_index": "fs"}).fit(EXAMPLE)
    assert [r["n_clusters"] for r in by_fs.validity_] == [3, 4, 5, 6]
    assert by_fs.n_clusters_ == max(by_fs.validity_, key=lambda r: r["silhouette"])["n_clusters"]


def test_time_frame_extent_and_warping_reach_the_run():
    common = untra.RivOvEDED(0.05, 20, n_clusters=4, side=-100, random_state=11).fit(EXAMPLE)
    own = untra.RivOvEDED(0.05, 20, n_clusters=4, side=-100, random_state=11, gfunc=4, time="own",
                          extent="robust").fit(EXAMPLE)
    assert own.labels_.shape == common.labels_.shape
    # the robust extent of the storms is smaller than the whole extent: a finer grid
    assert own.side_ < common.side_


def test_medoids_and_squares_reach_the_run():
    params = dict(n_clusters=4, side=-100, random_state=11, gfunc=4, dfunc=3, time="own", restarts=4)
    grown = untra.RivOvEDED(0.05, 16, **params).fit(EXAMPLE)
    medoids = untra.RivOvEDED(0.05, 16, medoids=True, squares=True, **params).fit(EXAMPLE)
    again = untra.RivOvEDED(0.05, 16, medoids=True, squares=True, **params).fit(EXAMPLE)
    assert medoids.objective_ != grown.objective_
    assert medoids.objective_ == again.objective_
    assert (medoids.labels_ == again.labels_).all()
