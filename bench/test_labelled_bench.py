"""Checks of the quality benchmarks (bench/gen_labelled.py, bench/score_clusters.py, bench/stability.py).

Not part of the test suite: run by hand with `python3 -m pytest bench/test_labelled_bench.py`.
Skips itself without numpy and scikit-learn; the end-to-end case also without a built program
(build/untra, or UNTRA_CLI).
"""

import csv
import math
import os
import subprocess
import sys

import pytest

np = pytest.importorskip("numpy")
pytest.importorskip("sklearn")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_labelled  # noqa: E402
import score_clusters  # noqa: E402
import stability  # noqa: E402

UNTRA = os.environ.get("UNTRA_CLI", os.path.join(os.path.dirname(HERE), "build", "untra"))


def naive_dtw(a, b):
    m, n = len(a), len(b)
    t = np.full((m + 1, n + 1), np.inf)
    t[0, 0] = 0.0
    for i in range(1, m + 1):
        for j in range(1, n + 1):
            t[i, j] = np.hypot(*(a[i - 1] - b[j - 1])) + min(t[i - 1, j], t[i, j - 1], t[i - 1, j - 1])
    return t[m, n]


@pytest.mark.parametrize("n,m,chunk", [(2, 1, 1), (6, 5, 25), (9, 8, 64 * 7), (5, 12, 1 << 20)])
def test_dtw_matrix_matches_the_plain_recurrence(n, m, chunk):
    rng = np.random.default_rng(n * 100 + m)
    seqs = rng.normal(size=(n, m, 2)) * 1000.0
    seqs[-1] = seqs[0][::-1]  # a reversed copy: a path far from the diagonal
    got = score_clusters.dtw_matrix(seqs, cells_per_chunk=chunk)
    want = np.array([[naive_dtw(seqs[i], seqs[j]) for j in range(n)] for i in range(n)])
    assert np.allclose(got, want, rtol=1e-12, atol=1e-9)
    assert np.all(np.diag(got) == 0.0)


def test_dtw_aligns_a_sequence_with_its_time_shifted_copy():
    # The same walk sampled with a lag costs only the ends under DTW, far less than point by point.
    walk = np.column_stack([np.arange(40.0) ** 1.5, np.zeros(40)])
    seqs = np.stack([walk[:32], walk[3:35]])
    d = score_clusters.dtw_matrix(seqs)[0, 1]
    assert d < 0.5 * np.hypot(*(seqs[0] - seqs[1]).T).sum()


def test_kmedoids_finds_separated_groups_with_uneven_sizes():
    rng = np.random.default_rng(3)
    centres = np.array([[0, 0], [100, 0], [0, 100]], dtype=float)
    sizes = [40, 8, 3]
    pts = np.concatenate([c + rng.normal(size=(s, 2)) for c, s in zip(centres, sizes)])
    truth = np.repeat(np.arange(3), sizes)
    dist = np.hypot(pts[:, None, 0] - pts[None, :, 0], pts[:, None, 1] - pts[None, :, 1])
    found = score_clusters.kmedoids(dist, 3, seed=1)
    assert score_clusters.adjusted_rand_score(truth, found) == 1.0


def parse(path):
    return score_clusters.read_trajectories(path)


# Samples a trip may have, and whether every trip runs from 0 to 3600 (else from a start in
# [0, 3600] for 3600 s).
SHAPE = {"sparse": (4, 400, True), "mixed": (4, 60, True), "shifted": (10, 60, False)}


@pytest.mark.parametrize("family", gen_labelled.FAMILIES)
def test_generated_files_follow_the_input_format_and_label_every_trajectory(tmp_path, family):
    out = tmp_path / "in.txt"
    gen_labelled.main(["--family", family, "--n", "40", "--k", "4", "--noise", "1500", "--seed", "2",
                       "--out", str(out)])
    trajs = parse(out)
    labels = [int(w) for w in (tmp_path / "in.txt.labels").read_text().split()]
    assert len(trajs) == len(labels) == 40
    assert sorted(labels) == sorted(list(range(4)) * 10)
    assert labels != sorted(labels)  # shuffled
    lo, hi, whole_span = SHAPE.get(family, (10, 60, True))
    for tr in trajs:
        assert lo <= len(tr) <= hi
        assert np.all(np.diff(tr[:, 0]) > 0)
        if whole_span:
            assert tr[0, 0] == 0.0 and tr[-1, 0] == 3600.0
        else:
            assert 0.0 <= tr[0, 0] <= 3600.0 and tr[-1, 0] - tr[0, 0] == pytest.approx(3600.0)
        assert np.all((tr[:, 1:] >= 0.0) & (tr[:, 1:] <= 100000.0))
    for line in out.read_text().splitlines():
        words = line.split()
        assert all(len(w.split(".")[1]) == 6 for w in words[2:])


# sha256 of the trajectory file followed by its labels file, N 30, noise 1500, seed 2, made before the
# harder families were added: earlier measurements reproduce.
FIRST_FIVE = {
    ("independent", 3): "5c68676134b19cb055e5e720ace15fe1f9c80a889d0a6135c2dc3dcb6cc0a79c",
    ("independent", 4): "8b4e18ad8012a32539634c0354a8427ba7dbaecaffc32029975b540aaf031d9e",
    ("outliers", 3): "7d422d4064b63d28abac7ffcdf4f060fac983822353a924b034e87a68f2b0b9f",
    ("outliers", 4): "c0c709ce8336d40b71c08eba796a31fb1d039569e4710ede8ce59cab6ef01992",
    ("trunk", 3): "f251ecbd384576924d6bc7261baf966e6b61aa6e04131da528b0cfce588c23a4",
    ("trunk", 4): "166128bb43d64f35b30c50ccf2aa0400f585cdb1669d3b08f20f56ecced0e305",
    ("bidirectional", 3): "ca8d4a98d88dbd3e54e0664f18b0b86630438aa5e7284aca4b95bfbc79df6d82",
    ("bidirectional", 4): "7829dcce149264e7e554b86131e01c419d5b0545e30a3662429d4d807deed1d8",
    ("partial", 3): "61877c3c1ba278b03e36b2c2f5c421f615e6d13ab0a903dfe5296b08da38b272",
    ("partial", 4): "f1cf3467fa5dcca4c0f9f40d33d91eda15158d84516baba73c65675d25644a28",
}


@pytest.mark.parametrize("family,k", sorted(FIRST_FIVE))
def test_the_first_five_families_keep_their_bytes(tmp_path, family, k):
    import hashlib
    out = tmp_path / "in.txt"
    gen_labelled.main(["--family", family, "--n", "30", "--k", str(k), "--noise", "1500", "--seed", "2",
                       "--out", str(out)])
    digest = hashlib.sha256(out.read_bytes() + (tmp_path / "in.txt.labels").read_bytes()).hexdigest()
    assert digest == FIRST_FIVE[(family, k)]


def path_length(tr):
    return np.hypot(*np.diff(tr[:, 1:], axis=0).T).sum()


def test_shifted_trips_are_independent_trips_started_later():
    full, lab_full = gen_labelled.generate("independent", 60, 4, 800.0, 3)
    shifted, lab_shifted = gen_labelled.generate("shifted", 60, 4, 800.0, 3)
    assert np.array_equal(lab_full, lab_shifted)
    starts = []
    for a, b in zip(full, shifted):
        assert np.array_equal(a[:, 1:], b[:, 1:])
        assert np.allclose(b[:, 0] - a[:, 0], b[0, 0])
        starts.append(b[0, 0])
    assert min(starts) < 600.0 and max(starts) > 3000.0


@pytest.mark.parametrize("family,rate", [("outliers", 0.03), ("heavy", 0.05)])
def test_a_share_of_the_samples_is_thrown_far_off_independent_routes(family, rate):
    clean, lab_clean = gen_labelled.generate("independent", 400, 4, 0.0, 4)
    hit, lab_hit = gen_labelled.generate(family, 400, 4, 0.0, 4)
    assert np.array_equal(lab_clean, lab_hit)
    moved = np.concatenate([np.hypot(*(a[:, 1:] - b[:, 1:]).T) for a, b in zip(clean, hit)])
    assert np.all((moved == 0.0) | (moved > 1000.0))  # a sample stays or is thrown (reflection shortens some)
    assert abs(np.mean(moved > 0.0) - rate) < 0.01


def test_sparse_trips_have_from_4_to_400_samples_on_parts_of_independent_routes():
    full, lab_full = gen_labelled.generate("independent", 300, 4, 0.0, 5)
    sparse, lab_sparse = gen_labelled.generate("sparse", 300, 4, 0.0, 5)
    assert np.array_equal(lab_full, lab_sparse)
    counts = [len(t) for t in sparse]
    assert min(counts) <= 6 and max(counts) >= 250 and np.median(counts) < 60  # log-uniform, not uniform
    routes = gen_labelled.make_routes("independent", 4, 5, 100000.0)
    share = [path_length(t) / routes[lab].length for t, lab in zip(sparse, lab_sparse)]
    assert max(share) <= 1.0 + 1e-9 and min(share) < 0.3


def test_close_pairs_share_80_to_90_percent_of_their_length():
    for seed in (1, 2, 3):
        routes = gen_labelled.make_routes("close", 4, seed, 100000.0)
        for a, b in (routes[0:2], routes[2:4]):
            assert a.length == pytest.approx(b.length)
            assert np.array_equal(a.pts[:-1], b.pts[:-1])  # the same trunk, its own last vertex
            trunk = a.cum[-2] / a.length
            assert 0.80 <= trunk <= 0.90
            ends = np.hypot(*(a.pts[-1] - b.pts[-1]))
            branch = a.length - a.cum[-2]
            assert 2.0 * branch * math.sin(math.radians(60)) - 1e-6 <= ends <= 2.0 * branch + 1e-6


def test_mixed_is_trunk_with_half_the_trips_precise_a_quarter_noisy_a_quarter_sparse():
    n, noise = 80, 1000.0
    clean, lab_clean = gen_labelled.generate("trunk", n, 4, 0.0, 6)
    trunk, _ = gen_labelled.generate("trunk", n, 4, noise, 6)
    mixed, lab_mixed = gen_labelled.generate("mixed", n, 4, noise, 6)
    assert np.array_equal(lab_clean, lab_mixed)
    kinds = []
    for c, t, m in zip(clean, trunk, mixed):
        if len(m) < len(c):
            assert 4 <= len(m) <= 8 and m[0, 0] == 0.0 and m[-1, 0] == 3600.0
            keep = np.searchsorted(c[:, 0], m[:, 0])
            assert np.array_equal(c[keep, 0], m[:, 0])
            c, t = c[keep], t[keep]
        ratio = np.hypot(*(m[:, 1:] - c[:, 1:]).T).sum() / np.hypot(*(t[:, 1:] - c[:, 1:]).T).sum()
        kinds.append("sparse" if len(m) < len(clean[len(kinds)]) else "precise" if ratio < 0.5 else "noisy")
        if kinds[-1] != "precise":
            assert ratio == pytest.approx(1.5 if kinds[-1] == "sparse" else 3.0, rel=0.05)
    assert [kinds.count(k) for k in ("precise", "noisy", "sparse")] == [n // 2, n // 4, n // 4]


def test_noise_levels_share_routes_times_and_labels_and_the_same_options_the_same_bytes(tmp_path):
    files = {}
    for name, noise in (("a", 0), ("b", 3000), ("c", 3000)):
        out = tmp_path / (name + ".txt")
        gen_labelled.main(["--family", "trunk", "--n", "30", "--k", "4", "--noise", str(noise), "--out", str(out)])
        files[name] = out
    assert files["b"].read_bytes() == files["c"].read_bytes()
    assert (tmp_path / "a.txt.labels").read_bytes() == (tmp_path / "b.txt.labels").read_bytes()
    a, b = parse(files["a"]), parse(files["b"])
    for ta, tb in zip(a, b):
        assert np.array_equal(ta[:, 0], tb[:, 0])
        assert 0 < np.hypot(*(ta[:, 1:] - tb[:, 1:]).T).mean() < 15000.0


def test_bidirectional_pairs_travel_one_path_in_opposite_directions():
    trajs, labels = gen_labelled.generate("bidirectional", 40, 4, 0.0, 1)
    start = {lab: [] for lab in range(4)}
    end = {lab: [] for lab in range(4)}
    for tr, lab in zip(trajs, labels):
        start[lab].append(tr[0, 1:])
        end[lab].append(tr[-1, 1:])
    for p in (0, 2):
        assert np.allclose(np.mean(start[p], axis=0), np.mean(end[p + 1], axis=0))
        assert np.allclose(np.mean(end[p], axis=0), np.mean(start[p + 1], axis=0))
        assert np.hypot(*(np.mean(start[p], axis=0) - np.mean(end[p], axis=0))) > 10000.0


def test_partial_trips_cover_part_of_independent_routes():
    full, lab_full = gen_labelled.generate("independent", 40, 4, 0.0, 5)
    part, lab_part = gen_labelled.generate("partial", 40, 4, 0.0, 5)
    assert np.array_equal(lab_full, lab_part)
    length = [np.hypot(*np.diff(t[:, 1:], axis=0).T).sum() for t in full]
    cut = [np.hypot(*np.diff(t[:, 1:], axis=0).T).sum() for t in part]
    assert all(c <= f + 1e-6 for c, f in zip(cut, length))
    assert min(c / f for c, f in zip(cut, length)) < 0.8


def run_scorer(tmp_path, *args):
    csv_path = tmp_path / "rows.csv"
    p = subprocess.run([sys.executable, os.path.join(HERE, "score_clusters.py"), "--quick", "--jobs", "2",
                        "--families", "bidirectional", "--csv", str(csv_path)] + list(args),
                       capture_output=True, text=True, timeout=120)
    assert p.returncode == 0, p.stderr
    with open(csv_path) as f:
        return p, list(csv.DictReader(f))


@pytest.mark.parametrize("script,error", [
    ("echo '+ Start...' >&2; echo 'the grid is on fire' >&2; exit 1", "exit status 1: the grid is on fire"),
    ("echo 0 > run", "the assignment file has 1 entries for 200 trajectories"),
    ("i=0; while [ $i -lt 200 ]; do echo $((i % 5)); i=$((i + 1)); done > run",
     "the assignment file has a cluster index outside 0..3"),
    ("true", "no readable assignment file"),
])
def test_a_failed_run_is_scored_nan_and_reported(tmp_path, script, error):
    fake = tmp_path / "untra"
    fake.write_text("#!/bin/sh\n" + script + "\n")
    fake.chmod(0o755)
    p, rows = run_scorer(tmp_path, "--untra", str(fake), "--no-baselines")
    assert [r["method"] for r in rows] == ["RivOv-E-DED", "Tr-FCM"]
    assert all(math.isnan(float(r["ari"])) and r["error"].startswith(error) for r in rows)
    assert "untra failed (ARI NaN): bidirectional noise 500 N 200 K 4 seed 1, RivOv-E-DED, -seed 1: " + error in p.stderr
    assert "# 2 run(s) failed" in p.stdout
    assert [line.split()[:4] for line in p.stdout.splitlines() if line.startswith("overall")] == \
        [["overall", "RivOv-E-DED", "1", "1"], ["overall", "Tr-FCM", "1", "1"]]


@pytest.mark.skipif(not os.access(UNTRA, os.X_OK), reason="no built program at " + UNTRA)
def test_the_quick_grid_runs_the_program_and_the_baselines(tmp_path):
    p, rows = run_scorer(tmp_path, "--untra", UNTRA, "--setting", "wide=@RivOv-E-DED -epsilon 6000")
    assert [r["method"] for r in rows] == ["RivOv-E-DED", "Tr-FCM", "wide", "k-means", "k-medoids-DTW"]
    assert all(r["error"] == "" and -1.0 <= float(r["ari"]) <= 1.0 for r in rows)
    assert all(float(r["ari"]) == 1.0 for r in rows if r["method"] in ("k-means", "k-medoids-DTW"))
    table = [line.split() for line in p.stdout.splitlines() if line.startswith(("bidirectional ", "overall "))]
    assert [t[:2] for t in table] == [[g, m] for g in ("bidirectional", "overall") for m in
                                      ("RivOv-E-DED", "Tr-FCM", "wide", "k-means", "k-medoids-DTW")]


@pytest.mark.parametrize("text,families", [
    ("default", list(gen_labelled.DEFAULT_FAMILIES)),
    ("hard", list(gen_labelled.HARD_FAMILIES)),
    ("all", list(gen_labelled.FAMILIES)),
    ("trunk, close,trunk", ["trunk", "close"]),
    ("sparse,default", ["sparse"] + list(gen_labelled.DEFAULT_FAMILIES)),
])
def test_family_lists_take_groups_and_name_each_family_once(text, families):
    assert score_clusters.family_list(text) == families


@pytest.mark.parametrize("text", ["", "trunks", "default,easy"])
def test_an_unknown_family_is_refused(text):
    with pytest.raises(ValueError):
        score_clusters.family_list(text)


@pytest.mark.parametrize("family,noises,levels", [
    ("heavy", [200.0, 1000.0, 3000.0, 5000.0], [3000.0, 5000.0]),
    ("heavy", [0.0, 500.0, 1500.0], []),
    ("close", [200.0, 5000.0], [200.0, 5000.0]),
])
def test_a_family_with_a_noise_range_runs_at_the_levels_inside_it(family, noises, levels):
    assert score_clusters.noise_levels(family, noises) == levels


@pytest.mark.parametrize("stderr,warned,count", [
    ("echo 'warning: all 200 trajectories are in one cluster' >&2", "1/1", "1"),
    ("echo 'a warning: that is not one' >&2", "0/1", "0"),
    ("echo 'warning: first' >&2; echo 'warning: second' >&2", "1/1", "2"),
])
def test_wrong_answers_are_counted_with_the_warnings_they_carried(tmp_path, stderr, warned, count):
    fake = tmp_path / "untra"
    # Every trajectory in cluster 0: ARI 0, below 0.8.
    fake.write_text("#!/bin/sh\n" + stderr + "\ni=0; while [ $i -lt 200 ]; do echo 0; i=$((i + 1)); done > run\n")
    fake.chmod(0o755)
    p, rows = run_scorer(tmp_path, "--untra", str(fake), "--no-baselines")
    assert [(r["ari"], r["warnings"]) for r in rows] == [("0.0", count)] * 2
    assert all(r["warning"] == ("warning: all 200 trajectories are in one cluster" if count == "1" else
                                "warning: first" if count == "2" else "") for r in rows)
    assert [line.split()[-1] for line in p.stdout.splitlines() if line.startswith("overall")] == [warned] * 2


@pytest.mark.parametrize("stderr,j", [
    ("start 1 of 2: init 3, J 12.5, 4 iterations\nstart 2 of 2: init 9, J 10.25, 4 iterations (kept)\n", 10.25),
    ("start 1 of 1: init 3, J 1.5e+08, 11 iterations (kept)\n", 1.5e8),
    ("+ Start...\n", None),
])
def test_the_kept_j_is_read_from_the_start_lines(stderr, j):
    assert stability.kept_j(stderr) == j


def test_pairwise_ari_is_one_for_relabelled_copies_and_the_spread_of_j_is_relative():
    a = [0, 0, 1, 1, 2, 2]
    assert stability.pairwise_ari([a, [2, 2, 0, 0, 1, 1], a]) == [1.0, 1.0, 1.0]
    assert stability.pairwise_ari([a]) == []
    assert stability.j_spread([100.0, 104.0, None, 101.0]) == pytest.approx(0.04)
    assert stability.j_spread([100.0]) is None


def test_stability_runs_every_seed_and_scores_the_partitions_pairwise(tmp_path):
    data = tmp_path / "set.txt"
    gen_labelled.main(["--n", "20", "--k", "2", "--out", str(data)])
    fake = tmp_path / "untra"
    # Seeds 1 and 2 give one partition (relabelled), seed 3 another, seed 4 fails; seed 2 warns.
    fake.write_text("""#!/bin/sh
for w in "$@"; do [ "$prev" = -seed ] && seed=$w; prev=$w; done
[ "$seed" = 4 ] && { echo 'no grid' >&2; exit 3; }
echo "start 1 of 1: init 1, J 10$seed.0, 2 iterations (kept)" >&2
[ "$seed" = 2 ] && echo 'warning: something' >&2
i=0; while [ $i -lt 20 ]; do
  case $seed in 1) echo $((i / 10));; 2) echo $((1 - i / 10));; *) echo $((i % 2));; esac; i=$((i + 1))
done > run
""")
    fake.chmod(0o755)
    csv_path = tmp_path / "rows.csv"
    p = subprocess.run([sys.executable, os.path.join(HERE, "stability.py"), "--untra", str(fake), "--data", str(data),
                        "--k", "2", "--seeds", "1,2,3,4", "--no-baseline", "--jobs", "2", "--csv", str(csv_path)],
                       capture_output=True, text=True, timeout=120)
    assert p.returncode == 0, p.stderr
    assert "untra failed: set K 2, rec, -seed 4: exit status 3: no grid" in p.stderr
    want = np.mean([1.0] + [score_clusters.adjusted_rand_score([i // 10 for i in range(20)], [i % 2 for i in range(20)])] * 2)
    line = [t.split() for t in p.stdout.splitlines() if t.startswith("set/2")][0]
    assert line[:4] == ["set/2", "rec", "4", "1"]
    assert float(line[4]) == pytest.approx(want, abs=5e-4)
    assert line[6:9] == ["2.0%", "1", "1.00"]  # J 101..103 over the runs that did not fail; seed 2 warned
    with open(csv_path) as f:
        rows = list(csv.DictReader(f))
    assert [(r["seed"], r["j"], r["warnings"], r["error"] != "") for r in rows] == [
        ("1", "101.0", "0", False), ("2", "102.0", "1", False), ("3", "103.0", "0", False), ("4", "", "0", True)]
