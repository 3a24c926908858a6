"""What the runs return: slices of centroid trajectories, centroid trajectories, sampled trajectories."""

from __future__ import annotations

from typing import Any, Iterator, List, NamedTuple, Optional, Sequence, overload

import numpy as np
from numpy.typing import NDArray


class Slice(NamedTuple):
    """One time slice of a centroid trajectory: its cells by column and row (cell (c, r) covers
    x from c * side to c * side + side, y likewise), the slice's time and its intuitionistic-fuzzy
    membership, non-membership and hesitation.

    Example::

        >>> s = untra.Slice(np.array([3, 4], np.int32), np.array([7, 7], np.int32), 0.0, 0.9, 0.05, 0.05)
        >>> s.cols.tolist(), s.mem
        ([3, 4], 0.9)
    """

    cols: NDArray[np.int32]
    rows: NDArray[np.int32]
    time: float
    mem: float
    non_mem: float
    hes: float


def slices(raw: Sequence[Any]) -> List[Slice]:
    return [Slice(*s) for s in raw]


class CentroidTrajectory(Sequence[Slice]):
    """A centroid trajectory (of CenTra or TX_CenTra): a sequence of slices and the cell side.

    Example::

        >>> c = untra.centra("examples/hurricanes_small_tn.txt", 0.05, 20, epsilon=50000, side=-100)
        >>> len(c), c.side > 0
        (20, True)
    """

    def __init__(self, slices: List[Slice], side: float) -> None:
        self.slices = slices
        self.side = side

    @overload
    def __getitem__(self, i: int) -> Slice: ...
    @overload
    def __getitem__(self, i: slice) -> List[Slice]: ...
    def __getitem__(self, i: Any) -> Any:
        return self.slices[i]

    def __len__(self) -> int:
        return len(self.slices)

    def __iter__(self) -> Iterator[Slice]:
        return iter(self.slices)

    def __repr__(self) -> str:
        return f"CentroidTrajectory({len(self.slices)} slices, side={self.side!r})"

    def to_geodataframe(self, crs: Optional[Any] = None) -> Any:
        """The slices as a GeoDataFrame, one row per slice with its cells as a multipolygon.

        Example::

            >>> gdf = untra.centra("examples/hurricanes_small_tn.txt", 0.05, 20, side=-100).to_geodataframe()
            >>> list(gdf.columns)
            ['slice', 'time', 'mem', 'non_mem', 'hes', 'cells', 'geometry']
        """
        from ._geo import centroid_frame

        return centroid_frame([self.slices], self.side, crs, with_cluster=False)


class Sampled(NamedTuple):
    """The trajectories picked by the voting-based sampling, in the order they were picked: their
    positions in the input, their identifiers and their samples as (n, 3) arrays of t, x, y.

    Example::

        >>> s = untra.sample("examples/hurricanes_small_tn.txt", 20, n_picks=3, side=-100)
        >>> len(s.indices), s.trajectories[0].shape[1]
        (3, 3)
    """

    indices: NDArray[np.int64]
    ids: List[str]
    trajectories: List[NDArray[np.float64]]
