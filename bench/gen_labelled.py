#!/usr/bin/env python3
"""Writes a labelled trajectory file: trajectories drawn from known route families, for measuring
how well a clustering recovers the routes.

The trajectories live in a square of --extent metres (default 100 km). Each follows one of K routes
(its label) from time 0 to 3600, with 10 to 60 samples at irregular times and a speed that varies
along the way. They are written in shuffled order in the input format of the program,

    id n t1 x1 y1 ... tn xn yn        (numbers with six decimals)

and the labels, one per line in file order (0 ... K-1), go to --labels (default OUT.labels).

Families (--family):
  independent    K well separated routes, polylines of 3 to 5 vertices
  outliers       as independent, with a share of the samples (--outlier-rate) displaced 20-50 km
  trunk          pairs of routes that share a long common trunk (55-65 % of their length), then
                 diverge; both routes of a pair have the same length, so their trips are level with
                 each other along the trunk
  bidirectional  K/2 paths, each travelled in both directions: 2 labels per path
  partial        as independent, but each trip covers only a random part (40-100 %) of its route,
                 the part's times still rescaled to [0, 3600]
An odd K leaves the last route of trunk without a partner and the last path of bidirectional
travelled one way.

Noise (--noise, metres): every trajectory is shifted sideways off its route as a whole by a normal
deviate of standard deviation noise/2, and every sample is jittered by noise in x and in y. Points
are kept inside the square.

The file is a function of the options: the same options give the same bytes. The routes depend on
--family, --k and --seed only, and the sample layout and the standard normal deviates of the noise
on --n as well, so files that differ only in --noise have the same routes, times and labels, and
their noise differs only in scale. outliers and partial change independent's data set of the same
options: the same routes, labels and trips, with samples displaced or trips cut.

Example:
    python3 bench/gen_labelled.py --family trunk --n 200 --k 4 --noise 1500 --seed 1 --out /tmp/trunk.txt
"""

import argparse
import functools
import math
import sys

try:
    import numpy as np
except ImportError:  # pragma: no cover - depends on the machine
    sys.stderr.write("gen_labelled.py: needs numpy: apt-get install python3-numpy (and run it with "
                     "/usr/bin/python3 when another python3 comes first on PATH)\n")
    sys.exit(2)

FAMILIES = ("independent", "outliers", "trunk", "bidirectional", "partial")
SPAN = 3600.0
MIN_SAMPLES, MAX_SAMPLES = 10, 60
# Routes are "well separated" when they never come closer to each other than CLEARANCE of the
# extent, and the mean distance between their points at equal fractions of their length is at
# least SEPARATION of the extent, in both directions. The two routes of a trunk pair are only kept
# apart from the other pairs.
SEPARATION = 0.22
CLEARANCE = 0.05
MARGIN = 0.08
PROBE = np.linspace(0.0, 1.0, 41)


class Route:
    """A polyline, parametrised by the fraction of its length."""

    def __init__(self, pts):
        self.pts = np.asarray(pts, dtype=float)
        seg = np.hypot(*np.diff(self.pts, axis=0).T)
        self.cum = np.concatenate(([0.0], np.cumsum(seg)))
        self.length = float(self.cum[-1])
        self._probe = None

    def at(self, f):
        """Points (len(f) x 2) and unit normals at fractions f of the length."""
        s = np.clip(np.asarray(f, dtype=float), 0.0, 1.0) * self.length
        k = np.clip(np.searchsorted(self.cum, s, side="right") - 1, 0, len(self.pts) - 2)
        p0, p1 = self.pts[k], self.pts[k + 1]
        seg = self.cum[k + 1] - self.cum[k]
        u = np.where(seg > 0, (s - self.cum[k]) / np.where(seg > 0, seg, 1.0), 0.0)
        d = p1 - p0
        normal = np.stack([-d[:, 1], d[:, 0]], axis=1) / np.where(seg > 0, seg, 1.0)[:, None]
        return p0 + u[:, None] * d, normal

    def probe(self):
        """The points at the fractions PROBE."""
        if self._probe is None:
            self._probe = self.at(PROBE)[0]
        return self._probe

    def reversed(self):
        return Route(self.pts[::-1])


def inside(pts, extent):
    lo, hi = MARGIN * extent, (1.0 - MARGIN) * extent
    return all(lo <= x <= hi and lo <= y <= hi for x, y in pts)


def wander(rng, start, heading, steps, extent, step_lo=0.15, step_hi=0.32, turn=math.pi / 3):
    """A polyline from start: `steps` segments, each turning by up to `turn` from the last."""
    x, y = float(start[0]), float(start[1])
    pts = [(x, y)]
    for v in rng.random((steps, 2)):
        heading += turn * (2.0 * v[0] - 1.0)
        step = (step_lo + (step_hi - step_lo) * v[1]) * extent
        x, y = x + step * math.cos(heading), y + step * math.sin(heading)
        pts.append((x, y))
    return pts, heading


def apart(route, placed, extent, sep):
    """True when route is far enough from all the routes whose probe points are stacked in placed
    (M x len(PROBE) x 2), in both directions."""
    if len(placed) == 0:
        return True
    a = route.probe()
    ahead = np.hypot(*(a[None] - placed).transpose(2, 0, 1)).mean(axis=1)
    back = np.hypot(*(a[None] - placed[:, ::-1]).transpose(2, 0, 1)).mean(axis=1)
    if min(ahead.min(), back.min()) < sep * extent:
        return False
    # Squared distances of all pairs of probe points, |a|^2 + |b|^2 - 2 a.b.
    sq = (a * a).sum(axis=1)[None, :, None] + (placed * placed).sum(axis=2)[:, None, :] - 2.0 * (placed @ a.T).transpose(0, 2, 1)
    return bool(sq.min() >= (sep / SEPARATION * CLEARANCE * extent) ** 2)


def random_route(rng, extent):
    lo, hi = MARGIN * extent, (1.0 - MARGIN) * extent
    for _ in range(1000):
        start = rng.uniform(lo, hi, size=2)
        pts, _ = wander(rng, start, rng.uniform(0.0, 2.0 * math.pi), int(rng.integers(2, 5)), extent)
        if inside(pts, extent):
            return Route(pts)
    raise RuntimeError("no route fits the square")


def trunk_pair(rng, extent):
    """Two routes with a common trunk of 55-65 % of their length and branches of equal length."""
    lo, hi = MARGIN * extent, (1.0 - MARGIN) * extent
    for _ in range(1000):
        start = rng.uniform(lo, hi, size=2)
        trunk, heading = wander(rng, start, rng.uniform(0.0, 2.0 * math.pi), int(rng.integers(2, 4)), extent,
                                0.15, 0.25, math.pi / 4)
        if not inside(trunk, extent):
            continue
        tlen = sum(math.hypot(x1 - x0, y1 - y0) for (x0, y0), (x1, y1) in zip(trunk, trunk[1:]))
        share = rng.uniform(0.55, 0.65)
        blen = tlen * (1.0 - share) / share
        spread = rng.uniform(math.radians(35), math.radians(60))
        (xe, ye) = trunk[-1]
        branches = [(xe + blen * math.cos(heading + side * spread), ye + blen * math.sin(heading + side * spread))
                    for side in (-1.0, 1.0)]
        if inside(branches, extent):
            return [Route(trunk + [b]) for b in branches]
    raise RuntimeError("no trunk pair fits the square")


@functools.lru_cache(maxsize=64)
def make_routes(family, k, seed, extent):
    """The K routes of a family, label by label (bidirectional: the reverse of route 2p is 2p+1)."""
    rng = np.random.default_rng([seed, FAMILIES.index(family), k, 1])
    sep = SEPARATION
    for attempt in range(1, 100000):
        groups = []  # routes placed together, kept apart from the other groups
        placed = np.zeros((0, len(PROBE), 2))
        labels_left = k
        while labels_left > 0:
            for _ in range(300):
                if family == "trunk" and labels_left >= 2:
                    group = trunk_pair(rng, extent)
                else:
                    group = [random_route(rng, extent)]
                if all(apart(r, placed, extent, sep) for r in group):
                    break
            else:
                break
            groups.append(group)
            placed = np.concatenate([placed, np.stack([r.probe() for r in group])])
            labels_left -= 2 if family in ("trunk", "bidirectional") else 1
        if labels_left <= 0:
            break
        if attempt % 5 == 0:
            sep *= 0.9  # the square is crowded for this K: settle for less separation (and clearance)
    routes = []
    for g in groups:
        routes.extend(g)
        if family == "bidirectional":
            routes.append(g[0].reversed())
    return routes[:k]


def generate(family, n, k, noise, seed, extent=100000.0, outlier_rate=0.03):
    """The trajectories (arrays of rows t, x, y) in file order and their labels."""
    if family not in FAMILIES:
        raise ValueError("unknown family %r" % family)
    if k < 1 or n < k:
        raise ValueError("need 1 <= k <= n")
    # outliers and partial are independent's data set changed: the same routes and trips, with their
    # own draws for what they change.
    base = "independent" if family in ("outliers", "partial") else family
    routes = make_routes(base, k, seed, extent)
    key = [seed, FAMILIES.index(base), k, n]
    rng = np.random.default_rng(key + [2])
    gauss = np.random.default_rng(key + [3])
    extra = np.random.default_rng(key + [4])
    labels = np.arange(n) % k
    rng.shuffle(labels)
    trajs = []
    for lab in labels:
        route = routes[lab]
        m = int(rng.integers(MIN_SAMPLES, MAX_SAMPLES + 1))
        u = np.concatenate(([0.0], np.sort(rng.uniform(0.0, 1.0, m - 2)), [1.0]))
        # Speed varies along the trip: the covered fraction is a monotone warp of the time.
        a = rng.uniform(-0.3, 0.3)
        g = u + a * np.sin(math.pi * u) / math.pi
        if family == "partial":
            cover = extra.uniform(0.4, 1.0)
            f0 = extra.uniform(0.0, 1.0 - cover)
        else:
            cover, f0 = 1.0, 0.0
        pts, normal = route.at(f0 + cover * g)
        shift = 0.5 * noise * gauss.standard_normal()
        pts = pts + shift * normal + noise * gauss.standard_normal((m, 2))
        if family == "outliers":
            hit = extra.uniform(0.0, 1.0, m) < outlier_rate
            dist = extra.uniform(0.2, 0.5, m) * extent
            ang = extra.uniform(0.0, 2.0 * math.pi, m)
            moved = pts + (dist * np.stack([np.cos(ang), np.sin(ang)])).T
            # Reflected back into the square when the move leaves it.
            moved = np.abs(moved)
            moved = np.where(moved > extent, 2.0 * extent - moved, moved)
            pts = np.where(hit[:, None], moved, pts)
        pts = np.clip(pts, 0.0, extent)
        trajs.append(np.column_stack([SPAN * u, pts]))
    return trajs, labels


def write_trajectories(path, trajs):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        for i, tr in enumerate(trajs):
            parts = ["tr%d" % i, str(len(tr))]
            parts.extend("%.6f %.6f %.6f" % (t, x, y) for t, x, y in tr)
            out.write(" ".join(parts) + "\n")


def write_labels(path, labels):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("".join("%d\n" % lab for lab in labels))


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--family", choices=FAMILIES, default="independent", help="route family (default independent)")
    p.add_argument("--n", type=int, default=200, help="number of trajectories (default 200)")
    p.add_argument("--k", type=int, default=4, help="number of labels (routes) (default 4)")
    p.add_argument("--noise", type=float, default=500.0, help="noise in metres (default 500)")
    p.add_argument("--seed", type=int, default=1, help="seed (default 1)")
    p.add_argument("--extent", type=float, default=100000.0, help="side of the square in metres (default 100000)")
    p.add_argument("--outlier-rate", type=float, default=0.03,
                   help="share of the samples displaced far away, family outliers (default 0.03)")
    p.add_argument("--out", required=True, help="trajectory file to write")
    p.add_argument("--labels", help="labels file to write (default OUT.labels)")
    a = p.parse_args(argv)
    if a.k < 1 or a.n < a.k:
        p.error("need 1 <= --k <= --n")
    if a.noise < 0 or not a.extent > 0 or not 0.0 <= a.outlier_rate <= 1.0 or a.seed < 0:
        p.error("need --noise >= 0, --extent > 0, 0 <= --outlier-rate <= 1 and --seed >= 0")
    trajs, labels = generate(a.family, a.n, a.k, a.noise, a.seed, a.extent, a.outlier_rate)
    write_trajectories(a.out, trajs)
    write_labels(a.labels or a.out + ".labels", labels)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
