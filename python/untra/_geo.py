"""GeoDataFrames of runs (needs GeoPandas and Shapely)."""

from __future__ import annotations

from typing import Any, Dict, List, Optional, Sequence

import numpy as np
from numpy.typing import NDArray


def _geopandas() -> Any:
    try:
        import geopandas
    except ImportError as e:
        raise ImportError("to_geodataframe needs GeoPandas (Debian: python3-geopandas)") from e
    return geopandas


def cells_geometry(cols: NDArray[np.int32], rows: NDArray[np.int32], side: float) -> Any:
    """The cells as one multipolygon of squares, corners computed as the WKT files write them;
    None for no cells."""
    from shapely.geometry import MultiPolygon, Polygon

    if len(cols) == 0:
        return None
    squares = []
    for c, r in zip(cols.tolist(), rows.tolist()):
        x0, y0 = c * side, r * side
        x1, y1 = x0 + side, y0 + side
        squares.append(Polygon([(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]))
    return MultiPolygon(squares)


def track_geometry(samples: NDArray[np.float64]) -> Any:
    """A trajectory's path: a line string, a point for one sample, None for none."""
    from shapely.geometry import LineString, Point

    if len(samples) >= 2:
        return LineString(samples[:, 1:3])
    if len(samples) == 1:
        return Point(samples[0, 1], samples[0, 2])
    return None


def centroid_frame(centroids: Sequence[Sequence[Any]], side: float, crs: Any, with_cluster: bool = True) -> Any:
    import pandas as pd

    gpd = _geopandas()
    records: List[Dict[str, Any]] = []
    geometry = []
    for j, slices in enumerate(centroids):
        for k, s in enumerate(slices):
            rec = {"cluster": j} if with_cluster else {}
            rec.update(slice=k, time=s.time, mem=s.mem, non_mem=s.non_mem, hes=s.hes, cells=len(s.cols))
            records.append(rec)
            geometry.append(cells_geometry(s.cols, s.rows, side))
    columns = (["cluster"] if with_cluster else []) + ["slice", "time", "mem", "non_mem", "hes", "cells"]
    frame = pd.DataFrame.from_records(records, columns=columns)
    return gpd.GeoDataFrame(frame, geometry=gpd.GeoSeries(geometry, crs=crs), crs=crs)


def clustering_frame(
    arrays: Sequence[NDArray[np.float64]],
    ids: Sequence[str],
    labels: NDArray[np.int64],
    memberships: NDArray[np.float64],
    centroids: Sequence[Sequence[Any]],
    side: float,
    crs: Optional[Any],
    layer: str,
) -> Any:
    import pandas as pd

    gpd = _geopandas()
    if layer not in ("all", "trajectories", "centroids"):
        raise ValueError(f'layer must be "all", "trajectories" or "centroids"; it is {layer!r}')
    parts = []
    if layer in ("all", "trajectories"):
        n, c = memberships.shape
        data = {
            "layer": ["trajectory"] * n,
            "position": pd.array(np.arange(n), dtype="Int64"),
            "id": list(ids),
            "cluster": labels,
            "membership": memberships[np.arange(n), labels] if n else np.empty(0),
        }
        for j in range(c):
            data[f"membership_{j}"] = memberships[:, j]
        parts.append(
            gpd.GeoDataFrame(
                data, geometry=gpd.GeoSeries([track_geometry(a) for a in arrays], crs=crs), crs=crs
            )
        )
    if layer in ("all", "centroids"):
        cells = centroid_frame(centroids, side, crs)
        cells.insert(0, "layer", "centroid")
        cells["slice"] = cells["slice"].astype("Int64")
        cells["cells"] = cells["cells"].astype("Int64")
        parts.append(cells)
    if len(parts) == 1:
        return parts[0]
    joined = pd.concat(parts, ignore_index=True)
    return gpd.GeoDataFrame(joined, geometry="geometry", crs=crs)
