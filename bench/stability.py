#!/usr/bin/env python3
"""Measures how stable the program's clusterings of real data are across run seeds, beside k-means.

For every data file and K, the program is run once per run seed (-seed S, -cl K) with each
setting, and the partitions of the runs are compared pairwise by the adjusted Rand index (ARI): the
mean over all pairs is 1 when every seed gives the same partition. The baseline is scikit-learn's
KMeans (n_init=10, random_state=S) on the trajectories resampled to 32 points by time over their
own span (as in score_clusters.py), over the same seeds.

The data files are the hurricane and GeoLife sets of the shared data folder (--data-dir, default
$UNTRA_DATA or /work/shared/data) with their times rescaled per trajectory (the *_tn.txt files).
Every run works on a copy of its file in a folder of its own, so nothing is written next to the data.

A setting is NAME=ARGS as in score_clusters.py: the words after the input file, "min_support tau
[OPTIONS]"; when ARGS starts with an option, "0.05 32" is put in front. The script adds "-threads 1"
in front of the options and "-cl K -seed S -runID run" after them. Without --setting it runs

  rec  0.05 16 -alg 2 -gfunc 3 -dfunc 1 -epsilon 0 -side -100 -delta_sigma 0.5 -diff 0 -init spread -restarts 5

The table has, per file, K and method: the runs, the failed ones, the mean and the least pairwise
ARI, the spread of the kept J over the seeds ((max - min) / min, from the "(kept)" start line of
runs with restarts), the runs with a "warning: " line on the error stream, and the mean number of
clusters with members.

Examples:
    bench/stability.py
    bench/stability.py --k 4,8 --setting rec20='@rec -restarts 20' --setting eps='@rec -epsilon 5000'
    bench/stability.py --data hurricanes/hurricanes_small_tn.txt --seeds 1,2,3 --csv /tmp/stab.csv
"""

import os

for _v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import argparse
import concurrent.futures
import csv
import itertools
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
    from sklearn.metrics import adjusted_rand_score
except ImportError:  # pragma: no cover - depends on the machine
    sys.stderr.write("stability.py: needs numpy and scikit-learn: apt-get install python3-sklearn python3-numpy "
                     "(and run it with /usr/bin/python3 when another python3 comes first on PATH)\n")
    sys.exit(2)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score_clusters  # noqa: E402

REC = "0.05 16 -alg 2 -gfunc 3 -dfunc 1 -epsilon 0 -side -100 -delta_sigma 0.5 -diff 0 -init spread -restarts 5"
DATA = ("hurricanes/hurricanes_small_tn.txt", "hurricanes/hurricanes_medium_tn.txt",
        "hurricanes/hurricanes_large_tn.txt", "geolife/geolife_small_tn.txt", "geolife/geolife_large_tn.txt")
BASELINE = "k-means"
FIELDS = ("data", "k", "method", "seed", "clusters", "j", "warnings", "warning", "seconds", "error")
KEPT = re.compile(r"^start \d+ of \d+: .*\bJ ([-+0-9.eEinfa]+).*\(kept\)", re.M)


def kept_j(stderr):
    """The J of the start a run with restarts kept, or None."""
    m = KEPT.search(stderr)
    try:
        return float(m.group(1)) if m else None
    except ValueError:
        return None


def read_assignment(path, n, k):
    """The cluster of every trajectory from an assignment file, or a reason it cannot be used."""
    try:
        with open(path, encoding="ascii") as f:
            found = [int(w) for w in f.read().split()]
    except (OSError, ValueError) as e:
        return None, "no readable assignment file (%s)" % e
    if len(found) != n:
        return None, "the assignment file has %d entries for %d trajectories" % (len(found), n)
    if any(not 0 <= v < k for v in found):
        return None, "the assignment file has a cluster index outside 0..%d" % (k - 1)
    return found, ""


def untra_job(job):
    run_dir = job["run_dir"]
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    shutil.copyfile(job["path"], os.path.join(run_dir, "in.txt"))
    words, k, s = job["args"], job["k"], job["seed"]
    cmd = [job["untra"], "in.txt"] + words[:2] + ["-threads", "1"] + words[2:] + \
        ["-cl", str(k), "-seed", str(s), "-runID", "run"]
    row = dict(data=job["name"], k=k, method=job["method"], seed=s, clusters=None, j=None, warnings=None,
               warning=None, error="", found=None)
    t0 = time.time()
    try:
        p = subprocess.run(cmd, cwd=run_dir, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           errors="replace", timeout=job["timeout"])
        warnings = score_clusters.warning_lines(p.stderr)
        row.update(j=kept_j(p.stderr), warnings=len(warnings), warning=warnings[0] if warnings else None)
        if p.returncode != 0:
            row["error"] = "exit status %d: %s" % (p.returncode, score_clusters.first_error_line(p.stderr) or
                                                   score_clusters.first_error_line(p.stdout))
        else:
            row["found"], row["error"] = read_assignment(os.path.join(run_dir, "run"), job["n"], k)
    except subprocess.TimeoutExpired:
        row["error"] = "timed out after %g s" % job["timeout"]
    except OSError as e:
        row["error"] = "cannot run %s: %s" % (job["untra"], e)
    row["seconds"] = round(time.time() - t0, 3)
    if row["found"] is not None:
        row["clusters"] = score_clusters.shape_of(row["found"])[0]
    if not job["keep"]:
        shutil.rmtree(run_dir, ignore_errors=True)
    return [row]


def kmeans_job(job):
    seqs = np.stack([score_clusters.resample(tr) for tr in score_clusters.read_trajectories(job["path"])])
    flat = seqs.reshape(len(seqs), -1)
    rows = []
    for s in job["seeds"]:
        t0 = time.time()
        found = KMeans(n_clusters=job["k"], n_init=10, random_state=s).fit_predict(flat).tolist()
        rows.append(dict(data=job["name"], k=job["k"], method=BASELINE, seed=s, clusters=score_clusters.shape_of(found)[0],
                         j=None, warnings=None, warning=None, error="", found=found,
                         seconds=round(time.time() - t0, 3)))
    return rows


def pairwise_ari(partitions):
    """The ARI of every pair of partitions (empty with fewer than two)."""
    return [float(adjusted_rand_score(a, b)) for a, b in itertools.combinations(partitions, 2)]


def j_spread(js):
    js = [j for j in js if j is not None and math.isfinite(j)]
    if len(js) < 2 or min(js) <= 0:
        return None
    return (max(js) - min(js)) / min(js)


def summarise(rows, groups, methods):
    width = max([len("data/K"), len("overall")] + [len("%s/%d" % g) for g in groups])
    head = "%-*s %-16s %4s %6s %8s %8s %8s %6s %6s" % (width, "data/K", "method", "runs", "failed", "mean_ARI",
                                                       "min_ARI", "J_spread", "warned", "used")
    lines = [head, "-" * len(head)]
    means = {m: [] for m in methods}
    for g in groups:
        for m in methods:
            sel = [r for r in rows if (r["data"], r["k"]) == g and r["method"] == m]
            if not sel:
                continue
            ok = [r for r in sel if r["found"] is not None]
            pairs = pairwise_ari([r["found"] for r in ok])
            if pairs:
                means[m].append(float(np.mean(pairs)))
            spread = j_spread([r["j"] for r in ok])
            warned = "-" if m == BASELINE else "%d" % sum(1 for r in sel if r["warnings"])
            lines.append("%-*s %-16s %4d %6d %8s %8s %8s %6s %6s" % (
                width, "%s/%d" % g, m, len(sel), len(sel) - len(ok),
                score_clusters.fmt(np.mean(pairs) if pairs else None, ".3f"),
                score_clusters.fmt(min(pairs) if pairs else None, ".3f"),
                "-" if spread is None else "%.1f%%" % (100.0 * spread), warned,
                score_clusters.fmt(np.mean([r["clusters"] / r["k"] for r in ok]) if ok else None, ".2f")))
    lines.append("-" * len(head))
    for m in methods:
        if means[m]:
            lines.append("%-*s %-16s %4s %6s %8.3f %8.3f" % (width, "overall", m, "", "", np.mean(means[m]),
                                                           min(means[m])))
    return lines


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p.add_argument("--untra", default=os.path.join(root, "build", "untra"), help="the program (default build/untra)")
    p.add_argument("--data-dir", default=os.environ.get("UNTRA_DATA", "/work/shared/data"),
                   help="folder of the shared data sets (default $UNTRA_DATA or /work/shared/data)")
    p.add_argument("--data", help="comma-separated data files, relative to --data-dir or absolute "
                                  "(default the hurricane and GeoLife *_tn.txt files)")
    p.add_argument("--k", type=lambda s: score_clusters.number_list(s, int), default=[4],
                   help="numbers of clusters (default 4)")
    p.add_argument("--seeds", type=lambda s: score_clusters.number_list(s, int), default=list(range(1, 11)),
                   help="run seeds, of the program and of k-means (default 1..10)")
    p.add_argument("--setting", action="append", default=[], metavar="NAME=ARGS",
                   help="a setting to run (repeatable; default rec, which @rec stands for)")
    p.add_argument("--no-baseline", action="store_true", help="skip k-means")
    p.add_argument("--csv", help="write every run as a row to this file")
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1), help="parallel jobs (default 8 or nproc)")
    p.add_argument("--timeout", type=float, default=600.0, help="seconds a run may take (default 600)")
    p.add_argument("--workdir", help="keep the run folders here instead of a scratch folder")
    a = p.parse_args(argv)

    if len(a.seeds) < 2 or not a.k or min(a.k) < 1:
        p.error("need at least two seeds and K >= 1")
    if a.jobs < 1 or not a.timeout > 0:
        p.error("need --jobs >= 1 and --timeout > 0")
    score_clusters.DEFAULT_SETTINGS = (("rec", REC),)
    try:
        settings = score_clusters.parse_settings(a.setting, not a.setting)
    except ValueError as e:
        p.error(str(e))
    untra = os.path.abspath(a.untra)
    if not (os.path.isfile(untra) and os.access(untra, os.X_OK)):
        p.error("no program at %s (build it, or give its path with --untra)" % untra)
    names = [w for w in re.split(r"[,\s]+", a.data.strip()) if w] if a.data else list(DATA)
    files = []
    for name in names:
        path = name if os.path.isabs(name) else os.path.join(a.data_dir, name)
        if not os.path.isfile(path):
            p.error("no data file %s (give the shared data folder with --data-dir)" % path)
        files.append((os.path.basename(name).rsplit(".", 1)[0], path))

    work = os.path.abspath(a.workdir) if a.workdir else tempfile.mkdtemp(prefix="untra_stability.")
    os.makedirs(work, exist_ok=True)
    try:
        return run(a, files, settings, untra, work)
    finally:
        if not a.workdir:
            shutil.rmtree(work, ignore_errors=True)


def run(a, files, settings, untra, work):
    t_start = time.time()
    counts = {name: len(score_clusters.read_trajectories(path)) for name, path in files}
    jobs = []
    for name, path in files:
        for k in a.k:
            if k > counts[name]:
                print("stability.py: %s has %d trajectories, fewer than K %d: skipped" % (name, counts[name], k),
                      file=sys.stderr)
                continue
            if not a.no_baseline:
                jobs.append((kmeans_job, dict(name=name, path=path, k=k, seeds=a.seeds)))
            for si, (method, words) in enumerate(settings):
                for s in a.seeds:
                    jobs.append((untra_job, dict(
                        name=name, path=path, n=counts[name], k=k, seed=s, method=method, args=words, untra=untra,
                        timeout=a.timeout, keep=bool(a.workdir),
                        run_dir=os.path.join(work, "%s_k%d" % (name, k), "run_%d_%d" % (si, s)))))
    rows = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=a.jobs) as pool:
        for fut in concurrent.futures.as_completed([pool.submit(fn, job) for fn, job in jobs]):
            rows.extend(fut.result())
    failed = sorted((r for r in rows if r["error"]), key=lambda r: (r["data"], r["k"], r["method"], r["seed"]))
    for r in failed[:20]:
        print("untra failed: %s K %d, %s, -seed %d: %s" % (r["data"], r["k"], r["method"], r["seed"], r["error"]),
              file=sys.stderr)
    if len(failed) > 20:
        print("... and %d more failed runs" % (len(failed) - 20), file=sys.stderr)

    methods = [m for m, _ in settings] + ([] if a.no_baseline else [BASELINE])
    groups = [(name, k) for name, _ in files for k in a.k if k <= counts[name]]
    print("# stability over run seeds %s: mean pairwise ARI of the partitions" % ",".join(map(str, a.seeds)))
    for method, words in settings:
        print("# %-16s %s" % (method, " ".join(shlex.quote(w) for w in words)))
    if not a.no_baseline:
        print("# %-16s KMeans(n_init=10, random_state=seed) on %d time-resampled points" % (
            BASELINE, score_clusters.RESAMPLE))
    print("\n".join(summarise(rows, groups, methods)))
    print("# %.0f s" % (time.time() - t_start))
    if a.csv:
        rows.sort(key=lambda r: (groups.index((r["data"], r["k"])), methods.index(r["method"]), r["seed"]))
        with open(a.csv, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
            w.writeheader()
            for r in rows:
                w.writerow({k: ("" if r[k] is None else r[k]) for k in FIELDS})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
