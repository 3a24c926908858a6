"""untra: clustering of uncertain trajectories, from Python.

The trajectories are a list of (n, 3) numpy arrays of t, x, y, a pandas data frame with identifier,
time, x and y columns, or the path of a file in the input format (see ``as_tracks``). The
clusterings are estimators in the scikit-learn manner, ``RivOvEDED`` and ``TrFCM``, whose keyword
arguments are the program's options under scikit-learn's names, starting from the recommended
settings of ``preset="robust"`` (``preset=None``: the program's defaults); ``centra``, ``tx_centra`` and
``sample`` return the centroid trajectory of a data set, its folded form and a voting-based sample.

Example::

    >>> import untra
    >>> est = untra.RivOvEDED(0.05, 20, n_clusters=4, epsilon=50000, side=-100, random_state=11)
    >>> labels = est.fit_predict("examples/hurricanes_small_tn.txt")
    >>> est.memberships_.shape
    (40, 4)
"""

from ._untra import Tracks, version as _version
from ._input import as_tracks
from ._estimators import NotFittedError, RivOvEDED, TrFCM
from ._functions import centra, sample, tx_centra
from ._results import CentroidTrajectory, Sampled, Slice

__version__ = _version()

__all__ = [
    "CentroidTrajectory",
    "NotFittedError",
    "RivOvEDED",
    "Sampled",
    "Slice",
    "TrFCM",
    "Tracks",
    "as_tracks",
    "centra",
    "sample",
    "tx_centra",
]
