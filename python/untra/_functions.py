"""CenTra, TX_CenTra and the voting-based sampling as functions."""

from __future__ import annotations

from typing import Any, Dict, Hashable, Optional, Sequence

import numpy as np

from . import _options, _untra
from ._input import TrackInput, as_tracks
from ._results import CentroidTrajectory, Sampled, slices


def _centra_run(
    algorithm: int, X: TrackInput, columns: Dict[str, Any], verbose: Any, **params: Any
) -> Any:
    options = _options.run_options(algorithm, **params)
    progress = _options.progress(verbose)
    tracks = as_tracks(X, **columns)
    return _untra.run(tracks, options, progress)


def centra(
    X: TrackInput,
    min_support: float,
    tau: int,
    *,
    epsilon: float = 0.0,
    side: Optional[float] = None,
    diff: float = 0.0,
    delta_sigma: float = -1.0,
    dfunc: int = 2,
    density: Optional[int] = None,
    interpolate: bool = True,
    n_jobs: Optional[int] = None,
    verbose: Any = False,
    ids: Optional[Sequence[Any]] = None,
    id_col: Hashable = "id",
    t_col: Hashable = "t",
    x_col: Hashable = "x",
    y_col: Hashable = "y",
) -> CentroidTrajectory:
    """CenTra: the centroid trajectory of the whole data set (``-alg 3``), grown from its dense cells.

    X is what ``untra.as_tracks`` takes; the options are the estimators' (see ``untra.RivOvEDED``).

    Example::

        >>> c = untra.centra("examples/hurricanes_small_tn.txt", 0.05, 20, epsilon=50000, side=-100)
        >>> len(c), sum(len(s.cols) > 0 for s in c) > 0
        (20, True)
    """
    r = _centra_run(
        _options.ALGORITHMS["CenTra"], X, dict(ids=ids, id_col=id_col, t_col=t_col, x_col=x_col, y_col=y_col),
        verbose, min_support=min_support, tau=tau, epsilon=epsilon, side=side, diff=diff,
        delta_sigma=delta_sigma, dfunc=dfunc, density=density, interpolate=interpolate, n_jobs=n_jobs,
    )
    return CentroidTrajectory(slices(r["centra"]), r["preparation"]["side"])


def tx_centra(
    X: TrackInput,
    min_support: float,
    tau: int,
    *,
    epsilon: float = 0.0,
    side: Optional[float] = None,
    diff: float = 0.0,
    delta_sigma: float = -1.0,
    dfunc: int = 2,
    density: Optional[int] = None,
    interpolate: bool = True,
    n_jobs: Optional[int] = None,
    verbose: Any = False,
    ids: Optional[Sequence[Any]] = None,
    id_col: Hashable = "id",
    t_col: Hashable = "t",
    x_col: Hashable = "x",
    y_col: Hashable = "y",
) -> CentroidTrajectory:
    """TX_CenTra: the centroid trajectory of the whole data set folded along time (``-alg 4``).

    Arguments as for ``untra.centra``.

    Example::

        >>> t = untra.tx_centra("examples/hurricanes_small_tn.txt", 0.05, 20, epsilon=50000, side=-100)
        >>> 0 < len(t) <= 20
        True
    """
    r = _centra_run(
        _options.ALGORITHMS["TX_CenTra"], X, dict(ids=ids, id_col=id_col, t_col=t_col, x_col=x_col, y_col=y_col),
        verbose, min_support=min_support, tau=tau, epsilon=epsilon, side=side, diff=diff,
        delta_sigma=delta_sigma, dfunc=dfunc, density=density, interpolate=interpolate, n_jobs=n_jobs,
    )
    return CentroidTrajectory(slices(r["tx_centra"]), r["preparation"]["side"])


def sample(
    X: TrackInput,
    tau: int,
    n_picks: int = 2,
    *,
    side: Optional[float] = None,
    diff: float = 0.0,
    delta_sigma: float = -1.0,
    interpolate: bool = True,
    n_jobs: Optional[int] = None,
    verbose: Any = False,
    ids: Optional[Sequence[Any]] = None,
    id_col: Hashable = "id",
    t_col: Hashable = "t",
    x_col: Hashable = "x",
    y_col: Hashable = "y",
) -> Sampled:
    """T_Sampling: ``n_picks`` representative trajectories chosen by voting (``-alg 5``, ``-cl`` the
    number to pick), in the order they were picked.

    X is what ``untra.as_tracks`` takes; the other options are the estimators'.

    Example::

        >>> s = untra.sample("examples/hurricanes_small_tn.txt", 20, n_picks=3, side=-100)
        >>> len(s.indices), len(s.trajectories)
        (3, 3)
    """
    tracks = as_tracks(X, ids=ids, id_col=id_col, t_col=t_col, x_col=x_col, y_col=y_col)
    options = _options.run_options(
        _options.ALGORITHMS["T_Sampling"], tau=tau, n_clusters=n_picks, side=side, diff=diff,
        delta_sigma=delta_sigma, interpolate=interpolate, n_jobs=n_jobs,
    )
    r = _untra.run(tracks, options, _options.progress(verbose))
    picked = np.asarray(r["sampled"], dtype=np.int64)
    all_ids = tracks.ids
    return Sampled(picked, [all_ids[i] for i in picked.tolist()], [tracks.array(i) for i in picked.tolist()])
