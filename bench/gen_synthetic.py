#!/usr/bin/env python3
"""Writes a synthetic trajectory file for the benchmarks.

Many trajectories follow a few shared routes, each with its own offset from the route and noise on
every sample. One record per line, in the input format of the program:

    id n t1 x1 y1 ... tn xn yn

Times of each trajectory run from 0 to --span (first sample at 0, last at --span), strictly
increasing; x and y are metres in [0, --extent]. The file is a function of the options alone: the
same options (seed included) give the same bytes on any machine and any Python 3.

Example:
    python3 bench/gen_synthetic.py --n 20000 --samples 40 --routes 10 --seed 1 --out /tmp/syn_20000.txt
"""

import argparse
import math
import random
import sys


class Draws:
    """Seeded draws built on random() alone, whose sequence is fixed for a seed in every Python 3."""

    def __init__(self, seed):
        self._r = random.Random(seed)
        self._spare = None

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self._r.random()

    def below(self, n):
        """An integer in [0, n)."""
        k = int(self._r.random() * n)
        return k if k < n else n - 1

    def gauss(self, sigma):
        """Normal deviate with mean 0 (Box-Muller, both values used)."""
        if self._spare is not None:
            v, self._spare = self._spare, None
            return v * sigma
        u1 = self._r.random()
        while u1 <= 0.0:
            u1 = self._r.random()
        u2 = self._r.random()
        rad = math.sqrt(-2.0 * math.log(u1))
        self._spare = rad * math.sin(2.0 * math.pi * u2)
        return rad * math.cos(2.0 * math.pi * u2) * sigma


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def make_route(d, extent):
    """A wandering polyline of 4 to 8 waypoints inside the square [0, extent]^2."""
    margin = 0.05 * extent
    x = d.uniform(margin, extent - margin)
    y = d.uniform(margin, extent - margin)
    heading = d.uniform(0.0, 2.0 * math.pi)
    pts = [(x, y)]
    for _ in range(3 + d.below(5)):
        heading += d.uniform(-math.pi / 3.0, math.pi / 3.0)
        step = d.uniform(0.12, 0.25) * extent
        nx, ny = x + step * math.cos(heading), y + step * math.sin(heading)
        # Turn back into the square when the step would leave it.
        if not (margin <= nx <= extent - margin and margin <= ny <= extent - margin):
            heading += math.pi
            nx, ny = x + step * math.cos(heading), y + step * math.sin(heading)
        x, y = clamp(nx, margin, extent - margin), clamp(ny, margin, extent - margin)
        pts.append((x, y))
    return pts


class Route:
    def __init__(self, pts):
        self.pts = pts
        self.cum = [0.0]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            self.cum.append(self.cum[-1] + math.hypot(x1 - x0, y1 - y0))
        self.length = self.cum[-1]

    def at(self, f):
        """Point and unit normal at fraction f of the route's length."""
        s = clamp(f, 0.0, 1.0) * self.length
        k = 0
        while k + 2 < len(self.cum) and self.cum[k + 1] < s:
            k += 1
        (x0, y0), (x1, y1) = self.pts[k], self.pts[k + 1]
        seg = self.cum[k + 1] - self.cum[k]
        u = 0.0 if seg <= 0.0 else (s - self.cum[k]) / seg
        if seg > 0.0:
            nx, ny = -(y1 - y0) / seg, (x1 - x0) / seg
        else:
            nx, ny = 0.0, 1.0
        return x0 + u * (x1 - x0), y0 + u * (y1 - y0), nx, ny


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--n", type=int, default=1000, help="number of trajectories (default 1000)")
    p.add_argument("--samples", type=int, default=30, help="mean samples per trajectory (default 30)")
    p.add_argument("--vary", type=float, default=0.25,
                   help="each trajectory has samples*(1 +- vary) samples, at least 2 (default 0.25)")
    p.add_argument("--routes", type=int, default=10, help="number of shared routes (default 10)")
    p.add_argument("--seed", type=int, default=1, help="seed (default 1)")
    p.add_argument("--span", type=float, default=3600.0, help="time span of every trajectory (default 3600)")
    p.add_argument("--extent", type=float, default=100000.0, help="side of the square area in metres (default 100000)")
    p.add_argument("--noise", type=float, default=None,
                   help="standard deviation of the noise on each sample in metres (default extent/200)")
    p.add_argument("--out", default="-", help="output file (default standard output)")
    a = p.parse_args(argv)

    if a.n < 1 or a.samples < 2 or a.routes < 1 or not (0.0 <= a.vary < 1.0) or not (a.span > 0) or not (a.extent > 0):
        p.error("need --n >= 1, --samples >= 2, --routes >= 1, 0 <= --vary < 1, --span > 0 and --extent > 0")
    noise = a.extent / 200.0 if a.noise is None else a.noise
    lo_n = max(2, int(round(a.samples * (1.0 - a.vary))))
    hi_n = max(lo_n, int(round(a.samples * (1.0 + a.vary))))
    if a.span / (hi_n - 1) < 0.01:
        p.error("--span is too short for the number of samples: times are written with 3 decimals")

    d = Draws(a.seed)
    routes = [Route(make_route(d, a.extent)) for _ in range(a.routes)]
    width = len(str(a.n - 1))

    out = sys.stdout if a.out == "-" else open(a.out, "w", encoding="ascii", newline="\n")
    try:
        buf = []
        for i in range(a.n):
            r = d.below(a.routes)
            route = routes[r]
            n = lo_n + d.below(hi_n - lo_n + 1)
            # Each trajectory covers most of its route; it is shifted sideways as a whole and each of
            # its samples is jittered along the route and off it.
            f0 = d.uniform(0.0, 0.1)
            f1 = d.uniform(0.9, 1.0)
            shift = d.gauss(2.0 * noise)
            step_t = a.span / (n - 1)
            parts = ["syn%0*d_r%d" % (width, i, r), str(n)]
            for k in range(n):
                if k == 0:
                    t = 0.0
                elif k == n - 1:
                    t = a.span
                else:
                    t = step_t * (k + d.uniform(-0.3, 0.3))
                f = f0 + (f1 - f0) * (t / a.span)
                x, y, nx, ny = route.at(f)
                off = shift + d.gauss(noise)
                x = clamp(x + off * nx + d.gauss(noise * 0.5), 0.0, a.extent)
                y = clamp(y + off * ny + d.gauss(noise * 0.5), 0.0, a.extent)
                parts.append("%.3f %.2f %.2f" % (t, x, y))
            buf.append(" ".join(parts))
            if len(buf) >= 1000:
                out.write("\n".join(buf) + "\n")
                buf = []
        if buf:
            out.write("\n".join(buf) + "\n")
    finally:
        if out is not sys.stdout:
            out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
