#!/usr/bin/env python3
"""Scores the clusterings of the program against known labels, beside two plain baselines.

For every data set of a grid (family x noise x N x K x seed, made by gen_labelled.py in a scratch
folder) the program is run with each setting and each run seed (-seed S, -cl K), and its assignment
file is compared with the labels by the adjusted Rand index (ARI) and the normalised mutual
information (NMI). The baselines, on the trajectories resampled to 32 points by time (linear
interpolation in t):
  k-means        scikit-learn's KMeans (n_init=10, random_state=run seed) on the flattened x, y
  k-medoids-DTW  k-medoids (alternating, 10 k-medoids++ starts, the cheapest kept) over the dynamic
                 time warping distance of the 32-point sequences (Euclidean point cost)

A setting is NAME=ARGS, ARGS being the words after the input file, "min_support tau [OPTIONS]";
when ARGS starts with an option, "0.05 32" is put in front, and a word @OTHER stands for the words
of the setting OTHER. The scorer adds "-threads 1" in front of the options and "-cl K -seed S
-runID run" after them (the later of two equal words wins, so ARGS cannot change the last three).
Default settings:
  RivOv-E-DED  0.05 32 -alg 2 -gfunc 3 -dfunc 2 -epsilon 0 -side -100 -delta_sigma 0.5 -diff 0
  Tr-FCM       0.05 32 -alg 1 -gfunc 2 -dfunc 2

A run that fails (exit status, time-out, missing or short assignment file) is counted with ARI
and NMI NaN, reported on the standard error stream and shown in the table's "failed" column; the
means leave it out, the share of runs with ARI >= 0.95 counts it as a miss.

Examples:
    bench/score_clusters.py --quick
    bench/score_clusters.py --families trunk,partial --noise 0,1500 --k 4 --seeds 1,2,3 \\
        --setting spread='@RivOv-E-DED -init spread -restarts 5' --csv /tmp/rows.csv
"""

import os

# The work is spread over processes; numerical libraries are kept to one thread each.
for _v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import argparse
import concurrent.futures
import csv
import math
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
    from sklearn.cluster import KMeans
    from sklearn.metrics import adjusted_rand_score, normalized_mutual_info_score
except ImportError:  # pragma: no cover - depends on the machine
    sys.stderr.write("score_clusters.py: needs numpy and scikit-learn: apt-get install python3-sklearn "
                     "python3-numpy (and run it with /usr/bin/python3 when another python3 comes first on PATH)\n")
    sys.exit(2)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_labelled  # noqa: E402

DEFAULT_SETTINGS = (
    ("RivOv-E-DED", "0.05 32 -alg 2 -gfunc 3 -dfunc 2 -epsilon 0 -side -100 -delta_sigma 0.5 -diff 0"),
    ("Tr-FCM", "0.05 32 -alg 1 -gfunc 2 -dfunc 2"),
)
BASELINES = ("k-means", "k-medoids-DTW")
RESAMPLE = 32
FULL_GRID = dict(noise=(0.0, 500.0, 1500.0, 3000.0), n=(200, 1000), k=(4, 8), seeds=(1, 2, 3), run_seeds=(1, 2, 3))
QUICK_GRID = dict(noise=(500.0,), n=(200,), k=(4,), seeds=(1,), run_seeds=(1,))
FIELDS = ("family", "noise", "n", "k", "seed", "method", "run_seed", "ari", "nmi", "clusters", "largest",
          "start", "iterations", "seconds", "error", "warnings", "warning")
# A run below this ARI is a wrong answer; the table counts how many of them were warned about.
WRONG_ARI = 0.8


# ---------------------------------------------------------------------------------------------
# Baselines

def read_trajectories(path):
    """The trajectories of a file in the program's input format, as arrays of rows t, x, y."""
    words = open(path, encoding="ascii").read().split()
    out, i = [], 0
    while i < len(words):
        n = int(words[i + 1])
        out.append(np.array(words[i + 2:i + 2 + 3 * n], dtype=float).reshape(n, 3))
        i += 2 + 3 * n
    return out


def resample(tr, m=RESAMPLE):
    """m points at equal steps of time over the trajectory's own span (m x 2)."""
    t = tr[:, 0]
    at = np.linspace(t[0], t[-1], m)
    return np.column_stack([np.interp(at, t, tr[:, 1]), np.interp(at, t, tr[:, 2])])


def dtw_matrix(seqs, cells_per_chunk=1 << 21):
    """Symmetric matrix of the DTW distances between all pairs of equal-length point sequences
    (N x m x 2): the least sum of Euclidean point distances along a warping path.

    Pairs are processed in chunks, one row of the table at a time for all pairs of a chunk. Along a
    row the recurrence D[r, j] = c[r, j] + min(M[j], D[r, j-1]), with M[j] = min(D[r-1, j],
    D[r-1, j-1]), unrolls to D[r, j] = P[j] + min over l <= j of (M[l] - P[l-1]), P being the
    prefix sums of c[r, :], which is a running minimum."""
    n, m, _ = seqs.shape
    out = np.zeros((n, n))
    ii, jj = np.triu_indices(n, 1)
    xs, ys = np.ascontiguousarray(seqs[:, :, 0]), np.ascontiguousarray(seqs[:, :, 1])
    chunk = max(1, cells_per_chunk // (m * m))
    for c0 in range(0, len(ii), chunk):
        a, b = ii[c0:c0 + chunk], jj[c0:c0 + chunk]
        p = len(a)
        cost = xs[a][:, :, None] - xs[b][:, None, :]
        dy = ys[a][:, :, None] - ys[b][:, None, :]
        cost *= cost
        dy *= dy
        cost += dy
        np.sqrt(cost, out=cost)
        row = np.cumsum(cost[:, 0, :], axis=1)
        inf = np.full((p, 1), np.inf)
        zero = np.zeros((p, 1))
        for r in range(1, m):
            best_in = np.minimum(row, np.concatenate([inf, row[:, :-1]], axis=1))
            prefix = np.cumsum(cost[:, r, :], axis=1)
            row = prefix + np.minimum.accumulate(best_in - np.concatenate([zero, prefix[:, :-1]], axis=1), axis=1)
        out[a, b] = row[:, -1]
    return out + out.T


def kmedoids(dist, k, seed, n_init=10, max_iter=100):
    """Labels of the cheapest of n_init alternating k-medoids runs from k-medoids++ starts."""
    rng = np.random.default_rng(seed)
    n = len(dist)
    best_cost, best_labels = math.inf, None
    for _ in range(n_init):
        med = [int(rng.integers(n))]
        near = dist[:, med[0]].copy()
        while len(med) < k:
            w = near ** 2
            w[med] = 0.0
            if w.sum() > 0:
                nxt = int(rng.choice(n, p=w / w.sum()))
            else:  # every point sits on a medoid
                nxt = int(rng.choice(np.setdiff1d(np.arange(n), med)))
            med.append(nxt)
            near = np.minimum(near, dist[:, nxt])
        med = np.array(med)
        for _ in range(max_iter):
            labels = np.argmin(dist[:, med], axis=1)
            new = med.copy()
            for j in range(k):
                members = np.flatnonzero(labels == j)
                if len(members):
                    new[j] = members[np.argmin(dist[np.ix_(members, members)].sum(axis=0))]
            if np.array_equal(new, med):
                break
            med = new
        labels = np.argmin(dist[:, med], axis=1)
        cost = dist[np.arange(n), med[labels]].sum()
        if cost < best_cost:
            best_cost, best_labels = cost, labels
    return best_labels


def shape_of(found):
    """The number of clusters with members and the share of the largest."""
    counts = np.bincount(np.asarray(found), minlength=1)
    return int(np.count_nonzero(counts)), float(counts.max()) / len(found)


def baseline_job(job):
    """Rows of both baselines on one data set, for every run seed."""
    key, path, labels, run_seeds = job["key"], job["path"], job["labels"], job["run_seeds"]
    k = key["k"]
    rows = []
    t0 = time.time()
    seqs = np.stack([resample(tr) for tr in read_trajectories(path)])
    flat = seqs.reshape(len(seqs), -1)
    t_prep = time.time() - t0
    for s in run_seeds:
        t1 = time.time()
        found = KMeans(n_clusters=k, n_init=10, random_state=s).fit_predict(flat)
        rows.append(score_row(key, "k-means", s, labels, found, None, t_prep + time.time() - t1))
    t0 = time.time()
    dist = dtw_matrix(seqs)
    t_dtw = time.time() - t0
    for s in run_seeds:
        t1 = time.time()
        found = kmedoids(dist, k, s)
        rows.append(score_row(key, "k-medoids-DTW", s, labels, found, None, t_prep + t_dtw + time.time() - t1))
    return rows


# ---------------------------------------------------------------------------------------------
# Runs of the program

def score_row(key, method, run_seed, labels, found, iterations, seconds, error="", start=None, warnings=None):
    """A scored row; warnings are the run's "warning: " lines on the error stream (None: a baseline)."""
    row = dict(key, method=method, run_seed=run_seed, start=start, iterations=iterations, seconds=round(seconds, 3),
               error=error, warnings=None if warnings is None else len(warnings),
               warning=warnings[0] if warnings else None)
    if found is None:
        row.update(ari=math.nan, nmi=math.nan, clusters=None, largest=None)
    else:
        row["ari"] = float(adjusted_rand_score(labels, found))
        row["nmi"] = float(normalized_mutual_info_score(labels, found))
        row["clusters"], row["largest"] = shape_of(found)
    return row


def first_error_line(text):
    for line in text.splitlines():
        line = line.strip()
        if line and line != "+ Start...":
            return line
    return ""


def untra_job(job):
    """One run of the program on a copy of the data set in its own folder, scored."""
    key, labels, s = job["key"], job["labels"], job["run_seed"]
    run_dir = job["run_dir"]
    shutil.rmtree(run_dir, ignore_errors=True)  # no result of an earlier run in a kept folder
    os.makedirs(run_dir)
    shutil.copyfile(job["path"], os.path.join(run_dir, "in.txt"))
    words = job["args"]
    cmd = [job["untra"], "in.txt"] + words[:2] + ["-threads", str(job["threads"])] + words[2:] + \
        ["-cl", str(key["k"]), "-seed", str(s), "-runID", "run"]
    t0 = time.time()
    found, error, iterations, start, warnings = None, "", None, None, []
    try:
        p = subprocess.run(cmd, cwd=run_dir, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           errors="replace", timeout=job["timeout"])
        m = re.search(r"itter:(\d+)", p.stdout)
        iterations = int(m.group(1)) if m else None
        m = re.search(r"\binit:(\d+)", p.stdout)
        start = int(m.group(1)) if m else None
        warnings = warning_lines(p.stderr)
        if p.returncode != 0:
            error = "exit status %d: %s" % (p.returncode, first_error_line(p.stderr) or first_error_line(p.stdout))
        else:
            try:
                with open(os.path.join(run_dir, "run"), encoding="ascii") as f:
                    found = [int(w) for w in f.read().split()]
                if len(found) != len(labels):
                    error = "the assignment file has %d entries for %d trajectories" % (len(found), len(labels))
                    found = None
                elif any(not 0 <= v < key["k"] for v in found):
                    error = "the assignment file has a cluster index outside 0..%d" % (key["k"] - 1)
                    found = None
            except (OSError, ValueError) as e:
                error = "no readable assignment file (%s)" % e
    except subprocess.TimeoutExpired:
        error = "timed out after %g s" % job["timeout"]
    except OSError as e:
        error = "cannot run %s: %s" % (job["untra"], e)
    seconds = time.time() - t0
    if not job["keep"]:
        shutil.rmtree(run_dir, ignore_errors=True)
    return [score_row(key, job["method"], s, labels, found, iterations, seconds, error, start, warnings)]


def warning_lines(text):
    """The lines of a run's error stream that start with "warning: "."""
    return [line.rstrip() for line in text.splitlines() if line.startswith("warning: ")]


# ---------------------------------------------------------------------------------------------
# Settings, grid and table

def is_option(word):
    return word.startswith("-") and not re.match(r"^-[0-9.]", word)


def parse_settings(given, use_defaults):
    defined = dict(DEFAULT_SETTINGS)
    order = [name for name, _ in DEFAULT_SETTINGS] if use_defaults else []
    for text in given:
        if "=" not in text:
            raise ValueError("--setting needs NAME=ARGS, got %r" % text)
        name, args = text.split("=", 1)
        name = name.strip()
        if not name or name in BASELINES:
            raise ValueError("--setting: %r cannot name a setting" % name)
        words = []
        for w in shlex.split(args):
            if w.startswith("@"):
                if w[1:] not in defined:
                    raise ValueError("--setting %s: no setting %r to stand for %s" % (name, w[1:], w))
                words.extend(shlex.split(defined[w[1:]]))
            else:
                words.append(w)
        if not words or is_option(words[0]):
            words = ["0.05", "32"] + words
        if len(words) < 2 or is_option(words[1]):
            raise ValueError("--setting %s: ARGS must start with min_support and tau, or with an option" % name)
        defined[name] = " ".join(shlex.quote(w) for w in words)
        if name not in order:
            order.append(name)
    if not order:
        raise ValueError("no settings to run")
    return [(name, shlex.split(defined[name])) for name in order]


def number_list(text, kind):
    try:
        return [kind(w) for w in re.split(r"[,\s]+", text.strip()) if w]
    except ValueError:
        raise argparse.ArgumentTypeError("not a list of numbers: %r" % text)


FAMILY_GROUPS = dict(default=gen_labelled.DEFAULT_FAMILIES, hard=gen_labelled.HARD_FAMILIES,
                     all=gen_labelled.FAMILIES)


def family_list(text):
    """The families of a comma-separated list of families and group names, each once, in order."""
    out = []
    for w in (w for w in re.split(r"[,\s]+", text.strip()) if w):
        if w in FAMILY_GROUPS:
            out.extend(f for f in FAMILY_GROUPS[w] if f not in out)
        elif w in gen_labelled.FAMILIES:
            if w not in out:
                out.append(w)
        else:
            raise ValueError("unknown family %r (choose among %s, or the groups %s)" % (
                w, ", ".join(gen_labelled.FAMILIES), ", ".join(FAMILY_GROUPS)))
    if not out:
        raise ValueError("no families to run")
    return out


def noise_levels(family, noises):
    """The noise levels of the grid that a family is run at: those within its range, if it has one."""
    lo, hi = gen_labelled.NOISE_RANGE.get(family, (-math.inf, math.inf))
    return [x for x in noises if lo <= x <= hi]


def fmt(v, pattern):
    return "-" if v is None or (isinstance(v, float) and math.isnan(v)) else format(v, pattern)


def summarise(rows, methods, by, group_order):
    """Lines of the table: one per group (in group_order) and method, then an overall row per method."""
    head = "%-*s %-16s %5s %6s %8s %8s %9s %9s %6s %11s" % (
        group_width(by, group_order), "/".join(by), "method", "runs", "failed", "mean_ARI", "mean_NMI",
        "ARI>=.95", "worst_ARI", "used", "warned<.8")
    lines = [head, "-" * len(head)]

    def line(label, sel):
        ok = [r for r in sel if not math.isnan(r["ari"])]
        ari = [r["ari"] for r in ok]
        nmi = [r["nmi"] for r in ok]
        used = [r["clusters"] / r["k"] for r in ok]
        return "%-*s %-16s %5d %6d %8s %8s %8s%% %9s %6s %11s" % (
            group_width(by, group_order), label, method, len(sel), len(sel) - len(ok),
            fmt(np.mean(ari) if ari else None, ".3f"), fmt(np.mean(nmi) if nmi else None, ".3f"),
            fmt(100.0 * sum(a >= 0.95 for a in ari) / len(sel) if sel else None, "5.1f"),
            fmt(min(ari) if ari else None, ".3f"), fmt(np.mean(used) if used else None, ".2f"), warned(ok))

    for g in group_order:
        for method in methods:
            sel = [r for r in rows if r["method"] == method and tuple(r[b] for b in by) == g]
            if sel:
                lines.append(line("/".join(str(x) for x in g), sel))
    lines.append("-" * len(head))
    for method in methods:
        sel = [r for r in rows if r["method"] == method]
        if sel:
            lines.append(line("overall", sel))
    return lines


def warned(rows):
    """"W/B": of the B runs below WRONG_ARI, W carried a warning; "-" for the baselines."""
    if any(r["warnings"] is None for r in rows) or not rows:
        return "-"
    wrong = [r for r in rows if r["ari"] < WRONG_ARI]
    return "%d/%d" % (sum(1 for r in wrong if r["warnings"]), len(wrong))


def markdown(rows, methods, by, group_order):
    """A Markdown table: one row per group and an overall row, one column per method, each cell
    "mean ARI / share of runs >= 0.95" (failed runs left out of the mean, counted as misses)."""

    def cell(sel):
        if not sel:
            return ""
        ari = [r["ari"] for r in sel if not math.isnan(r["ari"])]
        text = "%s / %.0f %%" % (fmt(np.mean(ari) if ari else None, ".3f"),
                                 100.0 * sum(a >= 0.95 for a in ari) / len(sel))
        w = warned([r for r in sel if not math.isnan(r["ari"])])
        return text + (" (warned %s)" % w if w not in ("-", "0/0") else "")

    lines = ["| %s | %s |" % ("/".join(by), " | ".join(methods)), "|---" * (len(methods) + 1) + "|"]
    for g in group_order:
        sel = [r for r in rows if tuple(r[b] for b in by) == g]
        if sel:
            lines.append("| %s | %s |" % ("/".join(str(x) for x in g),
                                          " | ".join(cell([r for r in sel if r["method"] == m]) for m in methods)))
    lines.append("| overall | %s |" % " | ".join(cell([r for r in rows if r["method"] == m]) for m in methods))
    return lines


def group_width(by, group_order):
    return max([len("/".join(by)), len("overall")] + [len("/".join(str(x) for x in g)) for g in group_order])


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p.add_argument("--untra", default=os.path.join(root, "build", "untra"), help="the program (default build/untra)")
    p.add_argument("--families", default="default",
                   help="comma-separated families, or the groups default (%s), hard (%s) and all "
                        "(default: default)" % (",".join(gen_labelled.DEFAULT_FAMILIES),
                                                ",".join(gen_labelled.HARD_FAMILIES)))
    p.add_argument("--noise", type=lambda s: number_list(s, float), help="noise levels in metres (default 0,500,1500,3000)")
    p.add_argument("--n", type=lambda s: number_list(s, int), help="numbers of trajectories (default 200,1000)")
    p.add_argument("--k", type=lambda s: number_list(s, int), help="numbers of routes (default 4,8)")
    p.add_argument("--seeds", type=lambda s: number_list(s, int), help="seeds of the data sets (default 1,2,3)")
    p.add_argument("--run-seeds", type=lambda s: number_list(s, int),
                   help="-seed of the runs and seeds of the baselines (default 1,2,3)")
    p.add_argument("--setting", action="append", default=[], metavar="NAME=ARGS",
                   help="a setting to run as well (repeatable; a default's name replaces it)")
    p.add_argument("--no-default-settings", action="store_true", help="run only the --setting settings")
    p.add_argument("--no-baselines", action="store_true", help="skip k-means and k-medoids-DTW")
    p.add_argument("--quick", action="store_true",
                   help="small grid: noise 500, N 200, K 4, seed 1, run seed 1 (what is given explicitly stays)")
    p.add_argument("--by", default="family",
                   help="comma-separated grouping of the table among family,noise,n,k (default family)")
    p.add_argument("--csv", help="write every run as a row to this file")
    p.add_argument("--markdown", action="store_true",
                   help="print the table once more in Markdown: mean ARI / share >= 0.95 per group and method")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="parallel jobs (default nproc)")
    p.add_argument("--threads", type=int, default=1, help="-threads of every run (default 1)")
    p.add_argument("--timeout", type=float, default=600.0, help="seconds a run may take (default 600)")
    p.add_argument("--workdir", help="keep the data sets and run folders here instead of a scratch folder")
    a = p.parse_args(argv)

    try:
        families = family_list(a.families)
    except ValueError as e:
        p.error(str(e))
    by = [b for b in a.by.split(",") if b]
    if not by or any(b not in ("family", "noise", "n", "k") for b in by):
        p.error("--by takes a comma-separated list of family, noise, n, k")
    grid = QUICK_GRID if a.quick else FULL_GRID
    for name, values in grid.items():
        if getattr(a, name) is None:
            setattr(a, name, list(values))
    if not (a.noise and a.n and a.k and a.seeds and a.run_seeds):
        p.error("every list of the grid needs at least one value")
    if a.jobs < 1 or a.threads < 0 or not a.timeout > 0:
        p.error("need --jobs >= 1, --threads >= 0 and --timeout > 0")
    if any(n < k for n in a.n for k in a.k) or min(a.k) < 1:
        p.error("need 1 <= K <= N for every N and K of the grid")
    try:
        settings = parse_settings(a.setting, not a.no_default_settings)
    except ValueError as e:
        p.error(str(e))
    untra = os.path.abspath(a.untra)
    if not (os.path.isfile(untra) and os.access(untra, os.X_OK)):
        p.error("no program at %s (build it, or give its path with --untra)" % untra)

    work = os.path.abspath(a.workdir) if a.workdir else tempfile.mkdtemp(prefix="untra_score.")
    os.makedirs(work, exist_ok=True)
    try:
        return run(a, families, by, settings, untra, work)
    finally:
        if not a.workdir:
            shutil.rmtree(work, ignore_errors=True)


def make_data_set(job):
    """Writes the data sets of one family, N, K and seed at every noise level; returns their labels."""
    key, noises = job["key"], job["noises"]
    out = []
    for noise in noises:
        trajs, labels = gen_labelled.generate(key["family"], key["n"], key["k"], noise, key["seed"])
        path = data_set_path(job["work"], dict(key, noise=noise))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        gen_labelled.write_trajectories(path, trajs)
        gen_labelled.write_labels(path + ".labels", labels)
        out.append(labels.tolist())
    return out


def data_set_path(work, key):
    return os.path.join(work, "%s_e%g_n%d_k%d_s%d" % (key["family"], key["noise"], key["n"], key["k"], key["seed"]),
                        "in.txt")


def run(a, families, by, settings, untra, work):
    t_start = time.time()
    for family in families:
        if family in gen_labelled.NOISE_RANGE and noise_levels(family, a.noise) != a.noise:
            lo, hi = gen_labelled.NOISE_RANGE[family]
            print("# %s is run at the noise levels in its range %g-%g m only: %s" % (
                family, lo, hi, ",".join("%g" % x for x in noise_levels(family, a.noise)) or "none"),
                file=sys.stderr)
    families = [f for f in families if noise_levels(f, a.noise)]
    if not families:
        print("score_clusters.py: no family has a noise level of the grid in its range", file=sys.stderr)
        return 2
    keys = [dict(family=family, noise=noise, n=n, k=k, seed=seed)
            for family in families for noise in noise_levels(family, a.noise)
            for n in a.n for k in a.k for seed in a.seeds]
    # The routes of a family, K and seed are drawn once for all noise levels.
    makes = [dict(key=dict(family=family, n=n, k=k, seed=seed), noises=noise_levels(family, a.noise), work=work)
             for family in families for n in a.n for k in a.k for seed in a.seeds]
    with concurrent.futures.ProcessPoolExecutor(max_workers=a.jobs) as pool:
        labels_of = {}
        for job, labels in zip(makes, pool.map(make_data_set, makes)):
            for noise, lab in zip(job["noises"], labels):
                labels_of[tuple(sorted(dict(job["key"], noise=noise).items()))] = lab
        jobs = []
        for key in keys:
            path = data_set_path(work, key)
            labels = labels_of[tuple(sorted(key.items()))]
            if not a.no_baselines:
                jobs.append((baseline_job, dict(key=key, path=path, labels=labels, run_seeds=a.run_seeds)))
            for si, (method, words) in enumerate(settings):
                for s in a.run_seeds:
                    jobs.append((untra_job, dict(
                        key=key, path=path, labels=labels, run_seed=s, method=method, args=words, untra=untra,
                        threads=a.threads, timeout=a.timeout, keep=bool(a.workdir),
                        run_dir=os.path.join(os.path.dirname(path), "run_%d_%d" % (si, s)))))
        print("# %d data sets made in %.0f s; %d settings x %d run seeds, %d jobs on %d workers; program %s" % (
            len(keys), time.time() - t_start, len(settings), len(a.run_seeds), len(jobs), a.jobs, untra),
            file=sys.stderr)
        rows, failures = [], []
        done = 0
        futures = [pool.submit(fn, job) for fn, job in jobs]
        last = time.time()
        for fut in concurrent.futures.as_completed(futures):
            for row in fut.result():
                rows.append(row)
                if row["error"]:
                    failures.append(row)
            done += 1
            if time.time() - last > 10 or done == len(futures):
                last = time.time()
                print("# %d/%d jobs done, %.0f s" % (done, len(futures), time.time() - t_start), file=sys.stderr)

    failures.sort(key=lambda r: (r["family"], r["noise"], r["n"], r["k"], r["seed"], r["method"], r["run_seed"]))
    for r in failures[:20]:
        print("untra failed (ARI NaN): %s noise %g N %d K %d seed %d, %s, -seed %d: %s" % (
            r["family"], r["noise"], r["n"], r["k"], r["seed"], r["method"], r["run_seed"], r["error"]),
            file=sys.stderr)
    if len(failures) > 20:
        print("... and %d more failed runs" % (len(failures) - 20), file=sys.stderr)

    order = {tuple(key[b] for b in by): None for key in keys}
    methods = [m for m, _ in settings] + ([] if a.no_baselines else list(BASELINES))
    print("# labelled clusterings: families %s; noise %s m; N %s; K %s; data seeds %s; run seeds %s" % (
        ",".join(families), ",".join("%g" % x for x in a.noise), ",".join(map(str, a.n)),
        ",".join(map(str, a.k)), ",".join(map(str, a.seeds)), ",".join(map(str, a.run_seeds))))
    for method, words in settings:
        print("# %-16s %s" % (method, " ".join(shlex.quote(w) for w in words)))
    print("# used: clusters with members / K; means over the runs that did not fail")
    print("\n".join(summarise(rows, methods, by, list(order))))
    if a.markdown:
        print()
        print("\n".join(markdown(rows, methods, by, list(order))))
    if failures:
        print("# %d run(s) failed: ARI and NMI NaN, left out of the means, counted as misses in ARI>=.95"
              % len(failures))
    print("# %.0f s" % (time.time() - t_start))

    if a.csv:
        rows.sort(key=lambda r: (families.index(r["family"]), r["noise"], r["n"], r["k"], r["seed"],
                                 methods.index(r["method"]), r["run_seed"]))
        with open(a.csv, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=FIELDS)
            w.writeheader()
            for r in rows:
                w.writerow({k: ("" if r[k] is None else r[k]) for k in FIELDS})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
