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
The harder families (not in the scorer's default set):
  shifted        as independent, but each trip starts at its own time, uniform in [0, 3600], and
                 runs for 3600 s from there (the file spans [0, 7200])
  heavy          as outliers, with 5 % of the samples displaced 20-50 km; meant for noise 3000-5000 m
                 (the scorer runs it only at the noise levels of its grid in that range)
  sparse         as independent, but each trip has 4 to 400 samples (log-uniform) and covers a random
                 part (20-100 %) of its route, its times rescaled to [0, 3600]
  close          pairs of routes as trunk, but sharing 80-90 % of their length, the short branches
                 turning 60-90 degrees off the trunk
  mixed          trunk's data set with heterogeneous uncertainty: half the trips precise (noise/10),
                 a quarter noisy (3 x noise) and a quarter sparse (1.5 x noise, 4 to 8 of their
                 samples kept: the first, the last and some between)
An odd K leaves the last route of trunk and close without a partner and the last path of
bidirectional travelled one way.

Noise (--noise, metres): every trajectory is shifted sideways off its route as a whole by a normal
deviate of standard deviation noise/2, and every sample is jittered by noise in x and in y. Points
are kept inside the square.

The file is a function of the options: the same options give the same bytes. The routes depend on
--family, --k and --seed only, and the sample layout and the standard normal deviates of the noise
on --n as well, so files that differ only in --noise have the same routes, times and labels, and
their noise differs only in scale (heavy, sparse and mixed too: their displaced samples, sample
counts and kinds of trip do not depend on the noise). outliers, partial, heavy and shifted change
independent's data set of the same options: the same routes, labels and trips, with samples
displaced, trips cut or started later; sparse keeps independent's routes and labels; mixed keeps
trunk's routes, labels and trips. The files of the first five families are the same, byte for
byte, as before the harder families were added.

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

# New families go at the end: a family's place in this list seeds its draws.
FAMILIES = ("independent", "outliers", "trunk", "bidirectional", "partial",
            "shifted", "heavy", "sparse", "close", "mixed")
DEFAULT_FAMILIES = FAMILIES[:5]
HARD_FAMILIES = FAMILIES[5:]
# The data set a family changes: its routes and labels, and, where said above, its trips.
BASE = {"outliers": "independent", "partial": "independent", "shifted": "independent", "heavy": "independent",
        "sparse": "independent", "mixed": "trunk"}
# Families meant for part of the noise range only (metres, both ends included).
NOISE_RANGE = {"heavy": (3000.0, 5000.0)}
OUTLIER_RATE = {"outliers": 0.03, "heavy": 0.05}
# Pairs of routes: the share of their length that they have in common, and the angles (degrees) by
# which their branches turn off the trunk. close's short branches turn more, to a T at most.
SHARE = {"trunk": (0.55, 0.65, 35.0, 60.0), "close": (0.80, 0.90, 60.0, 90.0)}
SPARSE_SAMPLES = (4, 400)
MIXED_SPARSE_SAMPLES = (4, 8)
MIXED_SCALE = (0.1, 3.0, 1.5)  # of the noise: precise, noisy, sparse trips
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


def trunk_pair(rng, extent, share_lo=0.55, share_hi=0.65, spread_lo=35.0, spread_hi=60.0):
    """Two routes with a common trunk of share_lo to share_hi of their length and branches of equal
    length, turning spread_lo to spread_hi degrees off the trunk's heading, one to each side."""
    lo, hi = MARGIN * extent, (1.0 - MARGIN) * extent
    for _ in range(1000):
        start = rng.uniform(lo, hi, size=2)
        trunk, heading = wander(rng, start, rng.uniform(0.0, 2.0 * math.pi), int(rng.integers(2, 4)), extent,
                                0.15, 0.25, math.pi / 4)
        if not inside(trunk, extent):
            continue
        tlen = sum(math.hypot(x1 - x0, y1 - y0) for (x0, y0), (x1, y1) in zip(trunk, trunk[1:]))
        share = rng.uniform(share_lo, share_hi)
        blen = tlen * (1.0 - share) / share
        spread = rng.uniform(math.radians(spread_lo), math.radians(spread_hi))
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
                if family in SHARE and labels_left >= 2:
                    group = trunk_pair(rng, extent, *SHARE[family])
                else:
                    group = [random_route(rng, extent)]
                if all(apart(r, placed, extent, sep) for r in group):
                    break
            else:
                break
            groups.append(group)
            placed = np.concatenate([placed, np.stack([r.probe() for r in group])])
            labels_left -= 2 if family in ("trunk", "close", "bidirectional") else 1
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


def generate(family, n, k, noise, seed, extent=100000.0, outlier_rate=None):
    """The trajectories (arrays of rows t, x, y) in file order and their labels. outlier_rate is the
    share of displaced samples of outliers and heavy (None: the family's own, 3 % and 5 %)."""
    if family not in FAMILIES:
        raise ValueError("unknown family %r" % family)
    if k < 1 or n < k:
        raise ValueError("need 1 <= k <= n")
    if outlier_rate is None:
        outlier_rate = OUTLIER_RATE.get(family, 0.0)
    # A family that changes another's data set draws its routes, labels and trips from the other's
    # streams, and what it changes from its own (extra).
    base = BASE.get(family, family)
    routes = make_routes(base, k, seed, extent)
    key = [seed, FAMILIES.index(base), k, n]
    rng = np.random.default_rng(key + [2])
    gauss = np.random.default_rng(key + [3])
    extra = np.random.default_rng(key + [4])
    labels = np.arange(n) % k
    rng.shuffle(labels)
    if family == "mixed":
        # 0 precise, 1 noisy, 2 sparse: half, a quarter and a quarter of the trips.
        order = extra.permutation(n)
        kinds = np.where(order < n // 2, 0, 1 + order % 2)
    trajs = []
    for i, lab in enumerate(labels):
        route = routes[lab]
        if family == "sparse":
            lo, hi = SPARSE_SAMPLES
            m = int(min(hi, math.floor(math.exp(rng.uniform(math.log(lo), math.log(hi + 1))))))
        else:
            m = int(rng.integers(MIN_SAMPLES, MAX_SAMPLES + 1))
        u = np.concatenate(([0.0], np.sort(rng.uniform(0.0, 1.0, m - 2)), [1.0]))
        # Speed varies along the trip: the covered fraction is a monotone warp of the time.
        a = rng.uniform(-0.3, 0.3)
        g = u + a * np.sin(math.pi * u) / math.pi
        if family == "partial":
            cover = extra.uniform(0.4, 1.0)
            f0 = extra.uniform(0.0, 1.0 - cover)
        elif family == "sparse":
            cover = extra.uniform(0.2, 1.0)
            f0 = extra.uniform(0.0, 1.0 - cover)
        else:
            cover, f0 = 1.0, 0.0
        scale = noise
        if family == "mixed":
            scale = noise * MIXED_SCALE[kinds[i]]
        pts, normal = route.at(f0 + cover * g)
        shift = 0.5 * scale * gauss.standard_normal()
        pts = pts + shift * normal + scale * gauss.standard_normal((m, 2))
        if family in ("outliers", "heavy"):
            hit = extra.uniform(0.0, 1.0, m) < outlier_rate
            dist = extra.uniform(0.2, 0.5, m) * extent
            ang = extra.uniform(0.0, 2.0 * math.pi, m)
            moved = pts + (dist * np.stack([np.cos(ang), np.sin(ang)])).T
            # Reflected back into the square when the move leaves it.
            moved = np.abs(moved)
            moved = np.where(moved > extent, 2.0 * extent - moved, moved)
            pts = np.where(hit[:, None], moved, pts)
        pts = np.clip(pts, 0.0, extent)
        t = SPAN * u
        if family == "shifted":
            t = t + extra.uniform(0.0, SPAN)
        tr = np.column_stack([t, pts])
        if family == "mixed" and kinds[i] == 2:
            lo, hi = MIXED_SPARSE_SAMPLES
            keep = int(extra.integers(lo, hi + 1))
            inner = np.sort(extra.choice(np.arange(1, m - 1), size=keep - 2, replace=False))
            tr = tr[np.concatenate(([0], inner, [m - 1]))]
        trajs.append(tr)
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
    p.add_argument("--outlier-rate", type=float, default=None,
                   help="share of the samples displaced far away, families outliers (default 0.03) and heavy "
                        "(default 0.05)")
    p.add_argument("--out", required=True, help="trajectory file to write")
    p.add_argument("--labels", help="labels file to write (default OUT.labels)")
    a = p.parse_args(argv)
    if a.k < 1 or a.n < a.k:
        p.error("need 1 <= --k <= --n")
    rate_ok = a.outlier_rate is None or 0.0 <= a.outlier_rate <= 1.0
    if a.noise < 0 or not a.extent > 0 or not rate_ok or a.seed < 0:
        p.error("need --noise >= 0, --extent > 0, 0 <= --outlier-rate <= 1 and --seed >= 0")
    trajs, labels = generate(a.family, a.n, a.k, a.noise, a.seed, a.extent, a.outlier_rate)
    write_trajectories(a.out, trajs)
    write_labels(a.labels or a.out + ".labels", labels)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
