"""Fitted runs as GeoDataFrames (skipped without GeoPandas)."""

from __future__ import annotations

import numpy as np
import pytest

import untra
from conftest import EXAMPLE, README_PARAMS, routes

gpd = pytest.importorskip("geopandas")


def test_clustering_frame_holds_trajectories_and_centroid_cells():
    # the synthetic routes plus a trajectory of one sample and one of none
    X = routes(40, samples=12, seed=2) + [np.array([[1800.0, 50e3, 50e3]]), np.empty((0, 3))]
    est = untra.RivOvEDED(0.05, 12, n_clusters=4, epsilon=2000, side=-60, random_state=5).fit(X)
    gdf = est.to_geodataframe(crs="EPSG:3857")
    assert gdf.crs == "EPSG:3857"

    tracks = gdf[gdf["layer"] == "trajectory"]
    assert tracks["position"].tolist() == list(range(42))
    assert tracks["id"].tolist() == [str(i) for i in range(42)]
    assert tracks["cluster"].tolist() == est.labels_.tolist()
    u = tracks[[f"membership_{j}" for j in range(4)]].to_numpy()
    assert np.array_equal(u, est.memberships_)
    assert np.array_equal(tracks["membership"].to_numpy(), est.memberships_[np.arange(42), est.labels_])
    assert tracks.geometry.iloc[:40].geom_type.eq("LineString").all()
    assert np.array_equal(np.asarray(tracks.geometry.iloc[0].coords), X[0][:, 1:])
    assert tracks.geometry.iloc[40].geom_type == "Point"
    assert tracks.geometry.iloc[41] is None

    cells = gdf[gdf["layer"] == "centroid"]
    slices = [(j, k, s) for j, c in enumerate(est.centroids_) for k, s in enumerate(c)]
    assert len(cells) == len(slices)
    side = est.side_
    for (_, row), (j, k, s) in zip(cells.iterrows(), slices):
        assert (row["cluster"], row["slice"], row["mem"], row["non_mem"], row["hes"], row["cells"]) == (
            j, k, s.mem, s.non_mem, s.hes, len(s.cols))
        if len(s.cols) == 0:
            assert row.geometry is None
            continue
        assert row.geometry.geom_type == "MultiPolygon"
        squares = sorted(p.bounds for p in row.geometry.geoms)
        assert squares == sorted((c * side, r * side, c * side + side, r * side + side)
                                 for c, r in zip(s.cols.tolist(), s.rows.tolist()))

    only = est.to_geodataframe(layer="centroids")
    assert len(only) == len(slices) and set(only["layer"]) == {"centroid"}
    with pytest.raises(ValueError, match="layer must be"):
        est.to_geodataframe(layer="grid")


def test_the_map_is_drawn_by_cluster():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    est = untra.RivOvEDED(**README_PARAMS).fit(EXAMPLE)
    gdf = est.to_geodataframe(layer="trajectories")
    ax = gdf.plot(column="cluster", categorical=True, legend=True)
    try:
        lines = ax.collections[0]
        colours = {tuple(c) for c in lines.get_colors()}
        assert len(colours) == len(set(est.labels_.tolist()))
    finally:
        plt.close(ax.figure)


def test_centroid_trajectory_frame():
    c = untra.centra(EXAMPLE, 0.05, 20, epsilon=50000, side=-100)
    gdf = c.to_geodataframe()
    assert gdf["slice"].tolist() == list(range(len(c)))
    assert gdf["cells"].tolist() == [len(s.cols) for s in c]
    assert gdf.geometry.area.round(3).tolist() == [round(len(s.cols) * c.side**2, 3) for s in c]
