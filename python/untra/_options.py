"""Checks of the Python arguments and their translation into the options of a run."""

from __future__ import annotations

import numbers
import os
import sys
from typing import Any, Callable, Dict, Optional

import numpy as np

ALGORITHMS = {"TrFCM": 1, "RivOvEDED": 2, "CenTra": 3, "TX_CenTra": 4, "T_Sampling": 5}


def real(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a number; it is {value!r}")
    v = float(value)
    if not np.isfinite(v):
        raise ValueError(f"{name} must be a finite number; it is {v!r}")
    return v


def integer(name: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be an integer; it is {value!r}")
    v = int(value)
    if not -(2**31) <= v < 2**31:
        raise ValueError(f"{name} is out of range: {v}")
    return v


def seed(random_state: Any) -> Optional[int]:
    """The run's seed (-seed) from a random_state: None (the clock), an integer read as a 32-bit
    value like the program's -seed, or a numpy RandomState or Generator to draw one from."""
    if random_state is None:
        return None
    if isinstance(random_state, np.random.RandomState):
        return int(random_state.randint(0, 2**32, dtype=np.uint64))
    if isinstance(random_state, np.random.Generator):
        return int(random_state.integers(0, 2**32, dtype=np.uint64))
    if isinstance(random_state, bool) or not isinstance(random_state, numbers.Integral):
        raise ValueError(f"random_state must be None, an integer or a numpy RandomState or Generator; it is {random_state!r}")
    v = int(random_state)
    if not -(2**31) <= v < 2**32:
        raise ValueError(f"random_state must be from -2**31 to 2**32 - 1; it is {v}")
    return v % 2**32


def threads(n_jobs: Any) -> int:
    """-threads from n_jobs: None, 0 and -1 use every hardware thread (the program's default), n > 0
    uses n, and -2, -3, ... all but 1, 2, ... of them."""
    if n_jobs is None:
        return 0
    n = integer("n_jobs", n_jobs)
    if n >= 0:
        return n
    if n == -1:
        return 0
    return max(1, (os.cpu_count() or 1) + 1 + n)


def progress(verbose: Any) -> Optional[Callable[[str], None]]:
    """Where the progress lines go: the standard error stream, as the program's -progress writes them."""
    if isinstance(verbose, bool) or isinstance(verbose, numbers.Integral):
        if not verbose:
            return None
    else:
        raise ValueError(f"verbose must be a bool or an integer; it is {verbose!r}")

    def write(line: str) -> None:
        sys.stderr.write(line)
        sys.stderr.flush()

    return write


def run_options(
    algorithm: int,
    *,
    min_support: Any = 0.0,
    tau: Any,
    n_clusters: Any = 2,
    epsilon: Any = 0.0,
    epsilon_own: Any = 0.0,
    growth_scatter: Any = 0.0,
    side: Any = None,
    diff: Any = 0.0,
    delta_sigma: Any = -1.0,
    gfunc: Any = 2,
    dfunc: Any = 2,
    density: Any = None,
    interpolate: Any = True,
    init: Any = "even",
    restarts: Any = 1,
    max_iter: Any = 10,
    keep_best: Any = False,
    medoids: Any = False,
    squares: Any = False,
    cluster_index: Any = "xb",
    time: Any = "common",
    extent: Any = "full",
    random_state: Any = None,
    n_jobs: Any = None,
) -> Dict[str, Any]:
    if not isinstance(interpolate, (bool, np.bool_)):
        raise ValueError(f"interpolate must be True or False; it is {interpolate!r}")
    if init not in ("even", "spread"):
        raise ValueError(f'init must be "even" or "spread"; it is {init!r}')
    if density is not None and integer("density", density) < 0:
        raise ValueError(f"density must be 0 or more; it is {int(density)}")
    if time not in ("common", "own"):
        raise ValueError(f'time must be "common" or "own"; it is {time!r}')
    if extent not in ("full", "robust"):
        raise ValueError(f'extent must be "full" or "robust"; it is {extent!r}')
    own = real("epsilon_own", epsilon_own)
    if own < 0:
        raise ValueError(f"epsilon_own must be 0 or more; it is {own!r}")
    growth = real("growth_scatter", growth_scatter)
    if growth < 0:
        raise ValueError(f"growth_scatter must be 0 or more; it is {growth!r}")
    r = integer("restarts", restarts)
    if r < 1:
        raise ValueError(f"restarts must be at least 1; it is {r}")
    if r > 10000:
        raise ValueError(f"restarts must be at most 10000; it is {r}")
    passes = integer("max_iter", max_iter)
    if passes < 1:
        raise ValueError(f"max_iter must be at least 1; it is {passes}")
    if not isinstance(keep_best, (bool, np.bool_)):
        raise ValueError(f"keep_best must be True or False; it is {keep_best!r}")
    if not isinstance(medoids, (bool, np.bool_)):
        raise ValueError(f"medoids must be True or False; it is {medoids!r}")
    if not isinstance(squares, (bool, np.bool_)):
        raise ValueError(f"squares must be True or False; it is {squares!r}")
    if cluster_index not in ("xb", "fs"):
        raise ValueError(f'cluster_index must be "xb" (Xie-Beni) or "fs" (fuzzy silhouette); it is {cluster_index!r}')
    # n_clusters: a number, "auto" (2 to 12) or a pair (FROM, TO) of numbers to choose among.
    clusters_to = 0
    if isinstance(n_clusters, str):
        if n_clusters != "auto":
            raise ValueError(f'n_clusters must be a number, "auto" or a pair (from, to); it is {n_clusters!r}')
        clusters, clusters_to = 2, 12
    elif isinstance(n_clusters, (tuple, list)):
        if len(n_clusters) != 2:
            raise ValueError(f"n_clusters as a range must be a pair (from, to); it is {n_clusters!r}")
        clusters, clusters_to = integer("n_clusters", n_clusters[0]), integer("n_clusters", n_clusters[1])
        if not 2 <= clusters <= clusters_to:
            raise ValueError(f"n_clusters as a range needs 2 <= from <= to; it is {n_clusters!r}")
    else:
        clusters = integer("n_clusters", n_clusters)
    return {
        "algorithm": algorithm,
        "min_support": real("min_support", min_support),
        "tau": integer("tau", tau),
        "clusters": clusters,
        "clusters_to": clusters_to,
        "epsilon": real("epsilon", epsilon),
        "epsilon_own": own,
        "growth_scatter": growth,
        "side": None if side is None else real("side", side),
        "diff": real("diff", diff),
        "delta_sigma": real("delta_sigma", delta_sigma),
        "distance": integer("gfunc", gfunc),
        "region_distance": integer("dfunc", dfunc),
        "density": None if density is None else integer("density", density),
        "interpolate": bool(interpolate),
        "init": init,
        "restarts": r,
        "max_iter": passes,
        "keep_best": bool(keep_best),
        "medoids": bool(medoids),
        "squares": bool(squares),
        "cluster_index": cluster_index,
        "time": time,
        "extent": extent,
        "seed": seed(random_state),
        "threads": threads(n_jobs),
    }
