"""Fixtures of the Python tests: the bundled example, the built program, synthetic routes.

CTest runs these with PYTHONPATH set to the build's python folder and with UNTRA_CLI and
UNTRA_MEMBERSHIPS naming the built program and the C++ memberships printer; run by hand, the
paths default to those in build/ of the checkout.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path
from typing import Callable, List

import numpy as np
import pytest

SOURCE = Path(os.environ.get("UNTRA_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLE = SOURCE / "examples" / "hurricanes_small_tn.txt"

# The README's example run, as program arguments and as estimator arguments (without the preset,
# which the program applies only when asked to).
README_ARGS = ["0.05", "20", "-diff", "0", "-epsilon", "50000", "-delta_sigma", "0.5", "-side", "-100",
               "-cl", "4", "-alg", "2", "-gfunc", "3", "-dfunc", "2", "-seed", "11"]
README_PARAMS = dict(min_support=0.05, tau=20, preset=None, diff=0, epsilon=50000, delta_sigma=0.5, side=-100,
                     n_clusters=4, gfunc=3, dfunc=2, random_state=11)


def _tool(variable: str, name: str) -> Path:
    path = Path(os.environ.get(variable, SOURCE / "build" / name)).resolve()
    if not path.is_file():
        pytest.skip(f"{name} is not built (set {variable})")
    return path


@pytest.fixture(scope="session")
def example() -> Path:
    return EXAMPLE


@pytest.fixture(scope="session")
def run_program(tmp_path_factory: pytest.TempPathFactory) -> Callable[..., Path]:
    """Runs the built program on a copy of the example in a folder of its own; returns the folder."""
    program = _tool("UNTRA_CLI", "untra")

    def run(*args: str) -> Path:
        folder = tmp_path_factory.mktemp("program")
        (folder / EXAMPLE.name).write_bytes(EXAMPLE.read_bytes())
        done = subprocess.run([str(program), EXAMPLE.name, *args], cwd=folder, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        (folder / "report.txt").write_text(done.stdout)
        return folder

    return run


@pytest.fixture(scope="session")
def cpp_memberships() -> Callable[..., List[List[float]]]:
    """The assignment and memberships of the C++ API's run with the program's arguments."""
    printer = _tool("UNTRA_MEMBERSHIPS", "python/untra_memberships")

    def run(*args: str) -> List[List[float]]:
        done = subprocess.run([str(printer), str(EXAMPLE), *args], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        rows = [line.split() for line in done.stdout.splitlines()]
        return [[int(r[0])] + [float.fromhex(v) for v in r[1:]] for r in rows]

    return run


def routes(n: int, samples: int = 30, noise: float = 3000.0, seed: int = 0) -> List[np.ndarray]:
    """n trajectories along four crossing routes of a 100 km square, times 0 to 3600."""
    rng = np.random.default_rng(seed)
    corners = np.array([[0, 0], [100e3, 0], [0, 100e3], [100e3, 100e3]], float)
    s = np.linspace(0.0, 1.0, samples)[:, None]
    t = np.linspace(0.0, 3600.0, samples)
    out = []
    for i in range(n):
        a, b = corners[i % 4], corners[3 - i % 4]
        out.append(np.column_stack([t, a + (b - a) * s + rng.normal(0.0, noise, (samples, 2))]))
    return out


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    # A run that runs no test (none collected, or all deselected) fails instead of ending with
    # pytest's status 5.
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED:
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
