"""The clusterings as estimators in the scikit-learn manner."""

from __future__ import annotations

import inspect
from typing import Any, Dict, Hashable, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _options, _untra
from ._input import TrackInput, as_tracks
from ._results import Slice, slices


class NotFittedError(ValueError, AttributeError):
    """An estimator was asked for what only a fit gives.

    Example::

        >>> try:
        ...     untra.TrFCM(0.05, 20).to_geodataframe()
        ... except untra.NotFittedError as e:
        ...     print(e)
        this TrFCM is not fitted yet; call fit first
    """


# The keywords a preset sets; left at None they take the preset's value, or without a preset the
# value of _PLAIN (the program's defaults).
PRESET_KEYWORDS = ("gfunc", "dfunc", "time", "delta_sigma", "diff", "init", "restarts")
_PLAIN: Dict[str, Any] = {"dfunc": 2, "time": "common", "delta_sigma": -1.0, "diff": 0.0, "init": "even", "restarts": 1}


class _Clustering:
    """The fuzzy c-means clustering of uncertain trajectories; TrFCM and RivOvEDED set its algorithm
    and its default distance."""

    _algorithm = 0
    _plain_gfunc = 2
    # What the estimator keeps of its own under a preset, beside the algorithm.
    _preset_keeps: Tuple[str, ...] = ()

    # The constructor's arguments.
    min_support: Any
    tau: Any
    preset: Any
    n_clusters: Any
    epsilon: Any
    epsilon_own: Any
    growth_scatter: Any
    side: Any
    diff: Any
    delta_sigma: Any
    gfunc: Any
    dfunc: Any
    density: Any
    interpolate: Any
    init: Any
    restarts: Any
    max_iter: Any
    keep_best: Any
    medoids: Any
    squares: Any
    cluster_index: Any
    time: Any
    extent: Any
    random_state: Any
    n_jobs: Any
    verbose: Any

    # Set by fit.
    labels_: NDArray[np.int64]
    memberships_: NDArray[np.float64]
    centroids_: List[List[Slice]]
    n_iter_: int
    changes_: NDArray[np.float64]
    objective_: Optional[float]
    n_clusters_: int
    validity_: List[Dict[str, float]]
    start_agreement_: float
    init_: int
    side_: float
    density_threshold_: int
    cpu_seconds_: float
    ids_: List[str]

    def _store(self, params: Dict[str, Any]) -> None:
        for name in self._param_names():
            setattr(self, name, params[name])

    @classmethod
    def _param_names(cls) -> List[str]:
        sig = inspect.signature(cls.__init__)
        return [p.name for p in sig.parameters.values() if p.name != "self"]

    def get_params(self, deep: bool = True) -> Dict[str, Any]:
        """The constructor's arguments as they were given (or set since).

        Example::

            >>> untra.TrFCM(0.05, 20, n_clusters=4).get_params()["n_clusters"]
            4
        """
        return {name: getattr(self, name) for name in self._param_names()}

    def set_params(self, **params: Any) -> "_Clustering":
        """Sets constructor arguments by name and returns the estimator; they are checked by fit.

        Example::

            >>> untra.RivOvEDED(0.05, 20).set_params(n_clusters=3, random_state=1).n_clusters
            3
        """
        names = self._param_names()
        for name, value in params.items():
            if name not in names:
                raise ValueError(
                    f"invalid parameter {name!r} for {type(self).__name__}; the parameters are {', '.join(names)}"
                )
            setattr(self, name, value)
        return self

    def __repr__(self) -> str:
        sig = inspect.signature(type(self).__init__)
        shown = []
        for p in sig.parameters.values():
            if p.name == "self":
                continue
            v = getattr(self, p.name)
            if p.default is inspect.Parameter.empty or not _same(v, p.default):
                shown.append(f"{p.name}={v!r}")
        return f"{type(self).__name__}({', '.join(shown)})"

    def resolved_params(self) -> Dict[str, Any]:
        """The arguments a fit runs with: those given, and for each of gfunc, dfunc, time,
        delta_sigma, diff, init and restarts left at None the preset's value (with ``preset=None``
        the program's default). The preset never changes the algorithm, which is the estimator's,
        and TrFCM keeps its own distance (gfunc 2) under it.

        Example::

            >>> p = untra.RivOvEDED(0.05, 20, restarts=3).resolved_params()
            >>> p["gfunc"], p["dfunc"], p["time"], p["restarts"]
            (4, 3, 'own', 3)
            >>> untra.RivOvEDED(0.05, 20, preset=None).resolved_params()["gfunc"]
            3
            >>> untra.TrFCM(0.05, 20).resolved_params()["gfunc"]
            2
        """
        p = self.get_params()
        base = dict(_PLAIN, gfunc=self._plain_gfunc)
        preset = p["preset"]
        if preset is not None:
            if preset != "robust":
                raise ValueError(f'preset must be "robust" or None; it is {preset!r}')
            given = _untra.preset_options(preset)
            given.pop("algorithm")
            for name in self._preset_keeps:
                given.pop(name)
            base.update(given)
        for name in PRESET_KEYWORDS:
            if p[name] is None:
                p[name] = base[name]
        return p

    def _run_options(self) -> Dict[str, Any]:
        p = self.resolved_params()
        p.pop("verbose")
        p.pop("preset")
        return _options.run_options(self._algorithm, **p)

    def fit(
        self,
        X: TrackInput,
        y: Any = None,
        *,
        ids: Optional[Sequence[Any]] = None,
        id_col: Hashable = "id",
        t_col: Hashable = "t",
        x_col: Hashable = "x",
        y_col: Hashable = "y",
    ) -> "_Clustering":
        """Clusters the trajectories of X (see ``untra.as_tracks`` for what X may be; ``y`` is
        ignored). Returns the estimator with ``labels_``, ``memberships_``, ``centroids_``,
        ``n_iter_``, ``changes_`` and the figures of the run set.

        The run computes on a thread of its own and does not hold the GIL; Ctrl-C stops it at its
        next stage or iteration and raises ``KeyboardInterrupt``. Bad arguments or trajectories raise
        ``ValueError`` with the run's message.

        Example::

            >>> est = untra.RivOvEDED(0.05, 20, n_clusters=4, epsilon=50000, side=-100, random_state=11)
            >>> est.fit("examples/hurricanes_small_tn.txt").memberships_.shape
            (40, 4)
        """
        options = self._run_options()
        progress = _options.progress(self.verbose)
        tracks = as_tracks(X, ids=ids, id_col=id_col, t_col=t_col, x_col=x_col, y_col=y_col)
        r = _untra.run(tracks, options, progress)
        self._tracks = tracks
        self.ids_ = tracks.ids
        self.labels_ = r["assignment"]
        self.memberships_ = r["memberships"]
        self.centroids_ = [slices(c) for c in r["centroids"]]
        self.n_iter_ = r["iterations"]
        self.changes_ = r["changes"]
        self.objective_ = r["objective"]
        self.n_clusters_ = r["clusters"]
        self.validity_ = r["validity"]
        self.start_agreement_ = r["start_agreement"]
        self.init_ = r["init"]
        self.side_ = r["preparation"]["side"]
        self.density_threshold_ = r["preparation"]["density_threshold"]
        self.cpu_seconds_ = r["cpu_seconds"]
        return self

    def fit_predict(self, X: TrackInput, y: Any = None, **kwargs: Any) -> NDArray[np.int64]:
        """Fits on X and returns ``labels_``, the cluster of every trajectory in input order.

        Example::

            >>> untra.TrFCM(0.05, 20, epsilon=50000, side=-100, random_state=11).fit_predict(
            ...     "examples/hurricanes_small_tn.txt").shape
            (40,)
        """
        return self.fit(X, y, **kwargs).labels_

    def _check_fitted(self) -> None:
        if not hasattr(self, "labels_"):
            raise NotFittedError(f"this {type(self).__name__} is not fitted yet; call fit first")

    def to_geodataframe(self, crs: Optional[Any] = None, layer: str = "all") -> Any:
        """The fitted run as a GeoDataFrame (needs GeoPandas): one row per trajectory (``layer``
        "trajectory": its position, identifier, cluster, the membership of that cluster and one
        column ``membership_<j>`` per cluster, its path as a line string, or a point for one sample)
        and one per centroid slice (``layer`` "centroid": cluster, slice, time, Mem, NonMem, Hes and
        the slice's cells as a multipolygon). ``layer="trajectories"`` or ``"centroids"`` gives only
        those rows. The coordinates are the input's; ``crs`` names their reference system.

        Example::

            >>> est = untra.RivOvEDED(0.05, 20, n_clusters=4, epsilon=50000, side=-100, random_state=11)
            >>> gdf = est.fit("examples/hurricanes_small_tn.txt").to_geodataframe()
            >>> sorted(set(gdf["layer"]))
            ['centroid', 'trajectory']
            >>> ax = gdf.plot(column="cluster")  # doctest: +SKIP
        """
        self._check_fitted()
        from ._geo import clustering_frame

        return clustering_frame(
            self._tracks.arrays(),
            self.ids_,
            self.labels_,
            self.memberships_,
            self.centroids_,
            self.side_,
            crs,
            layer,
        )


def _same(a: Any, b: Any) -> bool:
    try:
        return bool(type(a) is type(b) and a == b)
    except Exception:
        return False


_PARAMETERS = """
    Parameters (the program's options; they are stored as given and checked by fit)
    ----------
    min_support : float
        Fraction of the trajectories that makes a cell dense: the density threshold is
        ceil(N * min_support) unless ``density`` gives it (positional in the program).
    tau : int
        Number of time slices of every uncertain trajectory, at least 1 (positional in the program).
    preset : "robust" or None, default "robust"
        The recommended settings (``-preset robust``): {preset_values}. They fill the keywords among
        these left at None; a keyword given overrides its value. The preset never changes the
        algorithm: {algorithm}
        ``preset=None`` gives the program's defaults, shown below after "without a preset".
        ``resolved_params()`` gives the settings a fit runs with.
    n_clusters : int, "auto" or (int, int), default 2
        Number of clusters, 1 to the number of trajectories (``-cl``); ``"auto"`` runs 2 to 12 of
        them and keeps the one of the best ``cluster_index``, a pair ``(from, to)`` that range
        (``-cl auto``, ``-cl FROM:TO``).
    epsilon : float, default 0.0
        Tolerance by which every position is widened, in the data's units (``-epsilon``).
    epsilon_own : float, default 0.0
        Widen every trajectory by this many times its own scatter (how far its samples lie from
        where their neighbours put them), at least by ``epsilon``; 0: by ``epsilon`` alone
        (``-epsilon_own``).
    growth_scatter : float, default 0.0
        Grow every cluster's centroid from its members whose own scatter is at most this many cell
        sides or the median scatter of all trajectories, whichever is more (from all of them when
        none is); 0: from all members (``-growth_scatter``).
    side : float or None, default None
        Cell side in the data's units; ``-n`` cuts the longer extent n times; None: 1/100 of the
        longer extent (``-side``).
    diff : float or None, default None (the preset's 0; without a preset 0.0)
        Difference tolerance of the centroid growth (``-diff``).
    delta_sigma : float or None, default None (the preset's 0.5; without a preset -1.0)
        Spread tolerance of the centroid growth (``-delta_sigma``).
    gfunc : int or None, default None ({gfunc})
        Distance of the clustering: 1 Euclidean, 2 intuitionistic similarity combined with ERP, 3 ERP,
        4 dynamic time warping, 11 normalised Euclidean (``-gfunc``).
    dfunc : int or None, default None (the preset's 3; without a preset 2)
        Region distance inside ERP and the centroid growth: 1 the gap between the regions' extents,
        2 the dissimilarity of their extents, 3 the gap plus 1/20 of the distance of the extents'
        middles (``-dfunc``).
    density : int or None, default None
        Density threshold in trajectories per cell; None: ceil(N * min_support) (``-density``).
    interpolate : bool, default True
        Bound the cells between the samples too; False bounds the samples only (``-no_interpolate``).
    init : {{"even", "spread"}} or None, default None (the preset's "spread"; without a preset "even")
        How the initial centroids are chosen (``-init``).
    restarts : int or None, default None (the preset's 5; without a preset 1)
        Number of starts, of which the run keeps the best (``-restarts``), from 1 to 10,000; with two or more, a warning
        says when the best starts found different clusters (``start_agreement_``).
    max_iter : int, default 10
        The most membership passes of a start (``-max_iter``).
    keep_best : bool, default False
        Every start keeps its pass of the lowest objective and stops once the passes no longer lower
        it, instead of cycling to ``max_iter`` (``-keep_best``).
    medoids : bool, default False
        The passes move medoids, trajectories of the data as the clusters' centres, each to the one
        of the lowest objective, so that the objective never rises; the centroid trajectories are
        grown from the partition found (``-medoids``). Keeps the distances of every pair (at most
        20,000 trajectories); the restarts share them, so many restarts are cheap.
    squares : bool, default False
        With ``gfunc=4``: the alignment of the least mean square of the region distances instead of
        their mean, as k-means' sum of squares (``-squares``).
    cluster_index : {{"xb", "fs"}}, default "xb"
        With ``n_clusters="auto"`` or a range: the validity index that chooses the number of clusters,
        the lowest Xie-Beni or the highest fuzzy silhouette (``-cl_index``).
    time : {{"common", "own"}} or None, default None (the preset's "own"; without a preset "common")
        The time frame of the slices: the time span of all trajectories, or each trajectory's own,
        from its first to its last sample (``-time``).
    extent : {{"full", "robust"}}, default "full"
        What a derived side is measured on: the extent of all samples, or the range from the 5th
        to the 95th percentile of the coordinates, divided by 0.9 (``-extent``).
    random_state : int, numpy RandomState or Generator, or None, default None
        Seed of the run's generator (``-seed``); None seeds it from the clock. The same input,
        options and seed give the same result.
    n_jobs : int or None, default None
        Worker threads (``-threads``): None, 0 or -1 all hardware threads, n > 0 that many, -2 all
        but one. The result is the same for any number.
    verbose : bool or int, default False
        Write the progress lines to the standard error stream while the run works, one per stage
        and one per iteration (``-progress``).

    Attributes (set by fit)
    ----------
    labels_ : ndarray of shape (N,)
        The cluster of every trajectory, in input order (the assignment file's lines).
    memberships_ : ndarray of shape (N, n_clusters)
        The fuzzy memberships; row i sums to 1 over the clusters.
    centroids_ : list of lists of Slice
        Per cluster, its centroid trajectory slice by slice: the cells' ``cols`` and ``rows``, the
        slice's ``time``, ``mem``, ``non_mem`` and ``hes``; no slices for a cluster left empty.
    n_iter_ : int
        Number of membership passes.
    changes_ : ndarray
        The change of every membership pass after the first.
    objective_ : float or None
        The fuzzy c-means objective J = sum of u_ij^2 d_ij of the kept start (the lowest of the
        ``restarts`` starts).
    n_clusters_ : int
        The number of clusters: ``n_clusters``, or the one chosen with ``"auto"`` or a range.
    validity_ : list of dict
        With ``n_clusters="auto"`` or a range ``(from, to)``: per number of clusters tried, its
        ``n_clusters``, ``objective``, ``xie_beni`` and ``silhouette``; empty otherwise.
    start_agreement_ : float
        How far the best start's partition agrees with those of the starts nearest it (the runner-up and
        every start within 1 % of the lowest objective): the adjusted Rand index that at least half of
        them reach, or the runner-up's if lower (1 with one start).
    init_ : int
        Position of the first initial centroid.
    side_ : float
        The cell side used.
    density_threshold_ : int
        The density threshold used.
    cpu_seconds_ : float
        Processor time of the clustering, all threads together.
    ids_ : list of str
        The trajectories' identifiers.
"""


class TrFCM(_Clustering):
    """Tr-FCM: fuzzy c-means of uncertain trajectories with averaged centroids (``-alg 1``).
    {parameters}
    Example::

        >>> est = untra.TrFCM(0.05, 20, n_clusters=4, epsilon=50000, side=-100, random_state=11)
        >>> labels = est.fit_predict("examples/hurricanes_small_tn.txt")
        >>> labels.shape, est.memberships_.shape
        ((40,), (40, 4))
    """

    _algorithm = _options.ALGORITHMS["TrFCM"]
    _preset_keeps = ("gfunc",)

    def __init__(
        self,
        min_support: float,
        tau: int,
        *,
        preset: Optional[str] = "robust",
        n_clusters: Any = 2,
        epsilon: float = 0.0,
        epsilon_own: float = 0.0,
        growth_scatter: float = 0.0,
        side: Optional[float] = None,
        diff: Optional[float] = None,
        delta_sigma: Optional[float] = None,
        gfunc: Optional[int] = None,
        dfunc: Optional[int] = None,
        density: Optional[int] = None,
        interpolate: bool = True,
        init: Optional[str] = None,
        restarts: Optional[int] = None,
        max_iter: int = 10,
        keep_best: bool = False,
        medoids: bool = False,
        squares: bool = False,
        cluster_index: str = "xb",
        time: Optional[str] = None,
        extent: str = "full",
        random_state: Any = None,
        n_jobs: Optional[int] = None,
        verbose: Any = False,
    ) -> None:
        self._store(locals())


class RivOvEDED(_Clustering):
    """RivOv-E-DED: fuzzy c-means of uncertain trajectories whose centroids are centroid trajectories
    grown from dense cells, under ERP over cell regions (``-alg 2 -gfunc 3``).
    {parameters}
    Example::

        >>> est = untra.RivOvEDED(0.05, 20, n_clusters=4, epsilon=50000, side=-100, random_state=11)
        >>> est.fit("examples/hurricanes_small_tn.txt").labels_[:5].tolist()
        [1, 2, 0, 3, 1]
        >>> plain = untra.RivOvEDED(0.05, 20, preset=None, n_clusters=4, epsilon=50000, delta_sigma=0.5,
        ...                         side=-100, random_state=11)
        >>> plain.fit("examples/hurricanes_small_tn.txt").labels_[:5].tolist()
        [1, 3, 0, 1, 1]
    """

    _algorithm = _options.ALGORITHMS["RivOvEDED"]
    _plain_gfunc = 3

    def __init__(
        self,
        min_support: float,
        tau: int,
        *,
        preset: Optional[str] = "robust",
        n_clusters: Any = 2,
        epsilon: float = 0.0,
        epsilon_own: float = 0.0,
        growth_scatter: float = 0.0,
        side: Optional[float] = None,
        diff: Optional[float] = None,
        delta_sigma: Optional[float] = None,
        gfunc: Optional[int] = None,
        dfunc: Optional[int] = None,
        density: Optional[int] = None,
        interpolate: bool = True,
        init: Optional[str] = None,
        restarts: Optional[int] = None,
        max_iter: int = 10,
        keep_best: bool = False,
        medoids: bool = False,
        squares: bool = False,
        cluster_index: str = "xb",
        time: Optional[str] = None,
        extent: str = "full",
        random_state: Any = None,
        n_jobs: Optional[int] = None,
        verbose: Any = False,
    ) -> None:
        self._store(locals())


_ROBUST_VALUES = 'dfunc 3, time "own", delta_sigma 0.5, diff 0, init "spread" and restarts 5'
TrFCM.__doc__ = (TrFCM.__doc__ or "").format(parameters=_PARAMETERS.format(
    preset_values=_ROBUST_VALUES,
    algorithm="""a TrFCM stays Tr-FCM (``-alg 1``),
        and keeps its own distance, gfunc 2, whose centroids are averaged: under ERP and dynamic time
        warping (gfunc 3 and 4) Tr-FCM grows its centroids as RivOv-E-DED does and clusters as
        ``RivOvEDED`` would. The default is the program's ``-preset robust -alg 1 -gfunc 2``.""",
    gfunc="2, with the preset too"))
RivOvEDED.__doc__ = (RivOvEDED.__doc__ or "").format(parameters=_PARAMETERS.format(
    preset_values="gfunc 4, " + _ROBUST_VALUES,
    algorithm="RivOvEDED is the preset's own ``-alg 2``.",
    gfunc="the preset's 4; without a preset 3"))
