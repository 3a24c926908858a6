"""The estimators' preset: its defaults, keywords that override it, preset=None, the estimator
protocol, and fits against the program's -preset robust runs."""

from __future__ import annotations

import pickle

import numpy as np
import pytest

import untra
from conftest import EXAMPLE

ROBUST = dict(gfunc=4, dfunc=3, time="own", delta_sigma=0.5, diff=0.0, init="spread", restarts=5)
PLAIN = dict(dfunc=2, time="common", delta_sigma=-1.0, diff=0.0, init="even", restarts=1)
# (estimator, its gfunc without a preset, its settings with the preset): Tr-FCM keeps its own
# distance, under which its centroids are averaged.
ESTIMATORS = [
    pytest.param(untra.RivOvEDED, 3, ROBUST, id="RivOvEDED"),
    pytest.param(untra.TrFCM, 2, {**ROBUST, "gfunc": 2}, id="TrFCM"),
]

# The example's run: 4 clusters, positions widened by 50 km, seed 11.
BASE = dict(min_support=0.05, tau=20, n_clusters=4, epsilon=50000, side=-100, random_state=11)
BASE_ARGS = ["0.05", "20", "-epsilon", "50000", "-side", "-100", "-cl", "4", "-seed", "11"]


def labels_of(folder) -> list:
    return [int(v) for v in (folder / "run").read_text().split()]


@pytest.mark.parametrize("estimator, plain_gfunc, robust", ESTIMATORS)
def test_defaults_store_the_preset_and_resolve_to_its_values(estimator, plain_gfunc, robust):
    est = estimator(0.05, 20)
    params = est.get_params()
    assert params["preset"] == "robust"
    # what the preset sets is left at None, so that a keyword given can be told from a default
    assert {k: params[k] for k in ROBUST} == dict.fromkeys(ROBUST)
    resolved = est.resolved_params()
    assert {k: resolved[k] for k in ROBUST} == robust
    # the rest stays the program's
    assert {k: resolved[k] for k in ("epsilon", "side", "max_iter", "extent", "n_clusters")} == dict(
        epsilon=0.0, side=None, max_iter=10, extent="full", n_clusters=2)
    plain = estimator(0.05, 20, preset=None).resolved_params()
    assert {k: plain[k] for k in ROBUST} == {**PLAIN, "gfunc": plain_gfunc}


# Each keyword the preset sets, given explicitly, wins; among them the program's own defaults,
# which a preset that only filled unchanged defaults would overwrite.
OVERRIDES = [
    ("gfunc", 3), ("gfunc", 2), ("gfunc", 4), ("dfunc", 2), ("time", "common"), ("delta_sigma", -1.0), ("diff", 0.5),
    ("init", "even"), ("restarts", 1), ("restarts", 7),
]


@pytest.mark.parametrize("estimator, plain_gfunc, robust", ESTIMATORS)
@pytest.mark.parametrize("name, value", OVERRIDES)
def test_a_keyword_given_overrides_the_preset(estimator, plain_gfunc, robust, name, value):
    resolved = estimator(0.05, 20, **{name: value}).resolved_params()
    assert resolved[name] == value
    assert {k: resolved[k] for k in ROBUST if k != name} == {k: v for k, v in robust.items() if k != name}
    # the same keyword without the preset is taken as it is too
    assert estimator(0.05, 20, preset=None, **{name: value}).resolved_params()[name] == value


# (estimator keywords, the program's words): a fit with the preset is the program's -preset robust
# run, with -alg 1 -gfunc 2 for Tr-FCM, and a keyword given is the option written beside it.
PROGRAM_CASES = [
    pytest.param(untra.RivOvEDED, {}, ["-preset", "robust"], id="RivOvEDED"),
    pytest.param(untra.TrFCM, {}, ["-preset", "robust", "-alg", "1", "-gfunc", "2"], id="TrFCM"),
    pytest.param(untra.TrFCM, {"gfunc": 4}, ["-preset", "robust", "-alg", "1"], id="TrFCM-gfunc4"),
    pytest.param(untra.RivOvEDED, {"gfunc": 3, "restarts": 1}, ["-preset", "robust", "-gfunc", "3", "-restarts", "1"],
                 id="RivOvEDED-gfunc3-restarts1"),
    pytest.param(untra.RivOvEDED, {"time": "common", "dfunc": 1}, ["-time", "common", "-preset", "robust", "-dfunc", "1"],
                 id="RivOvEDED-common-dfunc1"),
    pytest.param(untra.TrFCM, {"init": "even", "delta_sigma": -1.0},
                 ["-preset", "robust", "-alg", "1", "-gfunc", "2", "-init", "even", "-delta_sigma", "-1"], id="TrFCM-even"),
]


@pytest.mark.parametrize("estimator, keywords, words", PROGRAM_CASES)
def test_a_fit_with_the_preset_is_the_programs_preset_run(run_program, cpp_memberships, estimator, keywords, words):
    args = BASE_ARGS + words
    est = estimator(**BASE, **keywords).fit(EXAMPLE)
    folder = run_program(*args, "-runID", "run")
    assert est.labels_.tolist() == labels_of(folder)
    report = (folder / "report.txt").read_text()
    assert f"itter:{est.n_iter_}\t" in report
    assert f"\tinit:{est.init_}\t" in report
    cpp = cpp_memberships(*args)
    assert est.memberships_.tolist() == [row[1:] for row in cpp]
    # Tr-FCM stays Tr-FCM under the preset
    assert ("start Tr-FCM" in report) == (estimator is untra.TrFCM)


def test_preset_none_is_the_programs_run_without_a_preset(run_program):
    est = untra.RivOvEDED(**BASE, preset=None).fit(EXAMPLE)
    folder = run_program(*BASE_ARGS, "-alg", "2", "-gfunc", "3", "-runID", "run")
    assert est.labels_.tolist() == labels_of(folder)
    # and differs from the preset's run on this example, so the comparison above tells them apart
    assert est.labels_.tolist() != untra.RivOvEDED(**BASE).fit(EXAMPLE).labels_.tolist()


@pytest.mark.parametrize("estimator, plain_gfunc, robust", ESTIMATORS)
@pytest.mark.parametrize("preset", ["robust", None])
def test_get_params_and_clone_round_trip(estimator, plain_gfunc, robust, preset):
    est = estimator(**BASE, preset=preset, restarts=2)
    copies = [estimator(**est.get_params()), pickle.loads(pickle.dumps(est))]
    try:
        from sklearn.base import clone
    except ImportError:
        pass
    else:
        copies.append(clone(est))
    first = est.fit(EXAMPLE)
    for copy in copies:
        assert copy.get_params() == est.get_params()
        assert copy.get_params()["preset"] == preset
        assert np.array_equal(copy.fit(EXAMPLE).memberships_, first.memberships_)


def test_a_trfcm_under_the_preset_is_not_a_rivoveded():
    # Tr-FCM's averaged centroids under its own distance: another clustering than RivOv-E-DED's,
    # which it would become under the preset's dynamic time warping.
    trfcm = untra.TrFCM(**BASE).fit(EXAMPLE)
    assert trfcm.labels_.tolist() != untra.RivOvEDED(**BASE).fit(EXAMPLE).labels_.tolist()
    assert trfcm.labels_.tolist() != untra.TrFCM(**BASE, preset=None).fit(EXAMPLE).labels_.tolist()
    assert untra.TrFCM(**BASE, gfunc=4).fit(EXAMPLE).labels_.tolist() == untra.RivOvEDED(**BASE).fit(EXAMPLE).labels_.tolist()


def test_set_params_switches_the_preset():
    est = untra.RivOvEDED(**BASE)
    with_preset = est.fit(EXAMPLE).labels_.copy()
    plain = est.set_params(preset=None).fit(EXAMPLE).labels_.copy()
    assert est.resolved_params()["gfunc"] == 3
    assert np.array_equal(plain, untra.RivOvEDED(**BASE, preset=None).fit(EXAMPLE).labels_)
    assert np.array_equal(est.set_params(preset="robust").fit(EXAMPLE).labels_, with_preset)


def test_repr_shows_what_departs_from_the_defaults():
    assert repr(untra.RivOvEDED(0.05, 20)) == "RivOvEDED(min_support=0.05, tau=20)"
    assert repr(untra.TrFCM(0.05, 20, preset=None, gfunc=4)) == "TrFCM(min_support=0.05, tau=20, preset=None, gfunc=4)"


@pytest.mark.parametrize("value, shown", [("fast", "'fast'"), ("Robust", "'Robust'"), (1, "1"), ("", "''")])
def test_an_unknown_preset_is_refused_by_its_keyword(value, shown):
    est = untra.RivOvEDED(0.05, 20, preset=value)
    message = f'preset must be "robust" or None; it is {shown}'
    with pytest.raises(ValueError) as e:
        est.fit(EXAMPLE)
    assert str(e.value) == message
    with pytest.raises(ValueError, match="preset must be"):
        est.resolved_params()


def test_a_bad_value_beside_the_preset_names_its_keyword():
    with pytest.raises(ValueError, match="^restarts must be at least 1; it is 0$"):
        untra.RivOvEDED(0.05, 20, restarts=0).fit(EXAMPLE)
    with pytest.raises(ValueError, match='^time must be "common" or "own"'):
        untra.TrFCM(0.05, 20, time="mine").fit(EXAMPLE)
