"""Trajectories from what Python users hold: arrays, data frames, files in the input format."""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, Any, Hashable, Mapping, Optional, Sequence, Union

import numpy as np

from . import _untra

Tracks = _untra.Tracks

if TYPE_CHECKING:
    import pandas

# What the estimators and functions take as trajectories (see as_tracks).
TrackInput = Union[str, "os.PathLike[str]", Sequence[Any], Mapping[Hashable, Any], "pandas.DataFrame", Tracks]


def _is_frame(X: Any) -> bool:
    return hasattr(X, "columns") and hasattr(X, "groupby") and hasattr(X, "to_numpy")


def _frame_tracks(frame: Any, id_col: Hashable, t_col: Hashable, x_col: Hashable, y_col: Hashable) -> Tracks:
    import pandas as pd

    missing = [c for c in (id_col, t_col, x_col, y_col) if c not in frame.columns]
    if missing:
        raise ValueError(
            "the data frame has no column "
            + ", ".join(repr(c) for c in missing)
            + "; its columns are "
            + ", ".join(repr(c) for c in frame.columns)
            + " (choose them with id_col, t_col, x_col and y_col)"
        )
    codes, uniques = pd.factorize(frame[id_col], sort=False)
    if len(codes) and codes.min() < 0:
        raise ValueError(f"the identifier column {id_col!r} holds missing values")
    columns = []
    for c in (t_col, x_col, y_col):
        s = frame[c]
        if pd.api.types.is_datetime64_any_dtype(s):
            # date-times as seconds since 1970-01-01 (UTC for zone-aware columns)
            if getattr(s.dt, "tz", None) is not None:
                s = s.dt.tz_convert("UTC").dt.tz_localize(None)
            s = (s - pd.Timestamp("1970-01-01")) / pd.Timedelta(seconds=1)
        elif pd.api.types.is_timedelta64_dtype(s):
            s = s / pd.Timedelta(seconds=1)
        try:
            columns.append(s.to_numpy(dtype=np.float64, na_value=np.nan))
        except (TypeError, ValueError) as e:
            raise ValueError(f"the column {c!r} does not hold numbers: {e}") from None
    values = np.column_stack(columns) if columns[0].size else np.empty((0, 3))
    # One trajectory per identifier, in the order of their first rows; samples in row order.
    order = np.argsort(codes, kind="stable")
    bounds = np.searchsorted(codes[order], np.arange(len(uniques) + 1))
    arrays = [values[order[bounds[k] : bounds[k + 1]]] for k in range(len(uniques))]
    return Tracks.from_arrays(arrays, [str(u) for u in uniques])


def as_tracks(
    X: TrackInput,
    *,
    ids: Optional[Sequence[Any]] = None,
    id_col: Hashable = "id",
    t_col: Hashable = "t",
    x_col: Hashable = "x",
    y_col: Hashable = "y",
) -> Tracks:
    """The trajectories of ``X`` as held by the runs.

    ``X`` is one of

    - a list (or tuple) of arrays of shape (n, 3) holding t, x, y per sample, with the identifiers in
      ``ids`` (default: the positions 0, 1, 2, ...), or a dict from identifier to such an array;
    - a pandas data frame with one row per sample and the columns ``id_col``, ``t_col``, ``x_col``
      and ``y_col``: one trajectory per identifier, in the order of their first rows, its samples in
      row order; date-time columns are read as seconds since 1970;
    - the path of a file in the input format (``identifier n t x y t x y ...`` per record);
    - a ``Tracks`` object returned earlier.

    Trajectories are numbered by their position; identifiers are carried along. An array of another
    shape, a value that is not a finite number, or a file that cannot be read raises ``ValueError``
    (``FileNotFoundError`` for a missing file or a folder, naming it and the reason).

    Example::

        >>> import numpy as np, untra
        >>> tracks = untra.as_tracks([np.array([[0, 0.0, 0.0], [60, 100.0, 50.0]])], ids=["boat-7"])
        >>> len(tracks), tracks.ids
        (1, ['boat-7'])
    """
    if isinstance(X, Tracks):
        return X
    if isinstance(X, (str, os.PathLike)):
        return Tracks.read(os.fspath(X))
    if _is_frame(X):
        if ids is not None:
            raise ValueError("ids is for a list of arrays; a data frame names its identifier column with id_col")
        return _frame_tracks(X, id_col, t_col, x_col, y_col)
    if isinstance(X, Mapping):
        if ids is not None:
            raise ValueError("ids is for a list of arrays; a dict's keys are its identifiers")
        return Tracks.from_arrays(list(X.values()), [str(k) for k in X.keys()])
    if isinstance(X, np.ndarray):
        if X.ndim != 3 or X.shape[2] != 3:
            raise ValueError(
                "an array of trajectories must have shape (trajectories, n, 3) holding t, x, y; its shape is "
                f"{X.shape} (give several trajectories as a list of (n, 3) arrays)"
            )
        return Tracks.from_arrays(list(X), ids)
    if isinstance(X, (list, tuple)):
        return Tracks.from_arrays(list(X), ids)
    raise TypeError(
        "trajectories must be a list of (n, 3) arrays, a dict of them, a pandas data frame or the path of a "
        f"file in the input format, not {type(X).__name__}"
    )
