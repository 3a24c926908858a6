"""Clusters of the bundled hurricane tracks from Python, cell by cell as in a notebook.

    PYTHONPATH=build/python python3 examples/python_clusters.py [MAP.png]

Needs numpy and pandas; the map needs GeoPandas and Matplotlib (Debian: python3-geopandas,
python3-matplotlib) and is written to MAP.png (default: clusters.png).
"""

# %% The tracks as a data frame: one row per position, as a GPS export or a database query gives them.
import sys
from pathlib import Path

import pandas as pd

import untra

here = Path(__file__).resolve().parent
rows = []
with open(here / "hurricanes_small_tn.txt") as f:
    for record in f:
        words = record.split()
        storm, values = words[0], list(map(float, words[2:]))
        rows += [(storm, *values[k : k + 3]) for k in range(0, len(values), 3)]
storms = pd.DataFrame(rows, columns=["storm", "time", "x", "y"])
print(storms.head(), f"\n{len(storms)} positions of {storms['storm'].nunique()} storms\n")

# %% RivOv-E-DED with the recommended settings (the default preset="robust"; preset=None gives the
# program's defaults): 20 time slices, positions widened by 50 km, a cell side of 1/100 of the longer
# extent, 4 clusters, a fixed seed.
est = untra.RivOvEDED(min_support=0.05, tau=20, n_clusters=4, epsilon=50_000, side=-100, random_state=11)
labels = est.fit_predict(storms, id_col="storm", t_col="time")
print(est)
print(f"{est.n_iter_} iterations, cell side {est.side_:.0f} m, cluster sizes {pd.Series(labels).value_counts().sort_index().tolist()}")

# %% The memberships: how sure the clustering is of every storm.
u = pd.DataFrame(est.memberships_, index=est.ids_, columns=[f"cluster {j}" for j in range(est.n_clusters)])
u["assigned"] = labels
print(u.sort_values("assigned").round(3).head(10), "\n")

# %% The centroid trajectory of cluster 0, slice by slice.
for k, s in enumerate(est.centroids_[0][:3]):
    print(f"slice {k}: {len(s.cols)} cells, Mem {s.mem:.3f} NonMem {s.non_mem:.3f} Hes {s.hes:.3f}")

# %% The map: the tracks coloured by cluster over their centroids' cells.
try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    gdf = est.to_geodataframe(crs="+proj=eqc +lat_ts=27.04 +lat_0=7.2 +lon_0=-109.5 +R=6371008.8 +units=m")
except ImportError as e:
    print(f"no map: {e}")
    sys.exit(0)
ax = gdf[gdf["layer"] == "centroid"].plot(column="cluster", cmap="tab10", vmin=0, vmax=9, alpha=0.25,
                                          figsize=(10, 6))
gdf[gdf["layer"] == "trajectory"].plot(column="cluster", cmap="tab10", vmin=0, vmax=9, linewidth=1.2, ax=ax)
colours = plt.get_cmap("tab10")
ax.legend(handles=[plt.Line2D([], [], color=colours(j), label=f"cluster {j} ({(labels == j).sum()} storms)")
                   for j in range(est.n_clusters)], loc="lower left")
ax.set_title("40 Atlantic hurricanes, RivOv-E-DED, 4 clusters")
ax.set_axis_off()
out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("clusters.png")
ax.figure.savefig(out, dpi=100, bbox_inches="tight")
print(f"map written to {out}")
