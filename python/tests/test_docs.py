"""The docstrings' examples and the example script run as written."""

from __future__ import annotations

import doctest
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import untra
from untra import _estimators, _functions, _input, _results, _untra
from conftest import SOURCE

MODULES = [untra, _untra, _input, _estimators, _functions, _results]


@pytest.mark.parametrize("module", MODULES, ids=[m.__name__ for m in MODULES])
def test_docstring_examples(monkeypatch, module):
    pytest.importorskip("geopandas") if module in (_estimators, _results) else None
    monkeypatch.chdir(SOURCE)
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    tests = doctest.DocTestFinder().find(module, module.__name__, globs={"untra": untra, "np": np})
    for test in tests:
        runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)
    assert sum(len(t.examples) for t in tests) > 0


def test_every_public_function_and_method_has_an_example():
    missing = []
    for name in untra.__all__:
        obj = getattr(untra, name)
        if ">>>" not in (obj.__doc__ or ""):
            missing.append(name)
    for cls in (untra.RivOvEDED, untra.TrFCM):
        for name in ("fit", "fit_predict", "get_params", "set_params", "resolved_params", "to_geodataframe"):
            if ">>>" not in (getattr(cls, name).__doc__ or ""):
                missing.append(f"{cls.__name__}.{name}")
    assert missing == []


def test_example_script(tmp_path):
    pytest.importorskip("pandas")
    out = tmp_path / "map.png"
    package = str(Path(untra.__file__).resolve().parents[1])
    path = os.pathsep.join(p for p in (package, os.environ.get("PYTHONPATH")) if p)
    env = {**os.environ, "PYTHONPATH": path, "MPLBACKEND": "Agg", "MPLCONFIGDIR": str(tmp_path)}
    done = subprocess.run([sys.executable, str(SOURCE / "examples" / "python_clusters.py"), str(out)],
                          capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "3 iterations, cell side 100719 m, cluster sizes [10, 12, 10, 8]" in done.stdout
    try:
        import geopandas, matplotlib  # noqa: F401
    except ImportError:
        return
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_readme_session(tmp_path, monkeypatch):
    """The README's Python session runs as written, and its lines give the values their comments show."""
    pytest.importorskip("geopandas")
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    readme = (SOURCE / "README.md").read_text()
    section = readme.split("### From Python", 1)[1]
    code = section.split("```python\n", 1)[1].split("```", 1)[0]
    (tmp_path / "examples").mkdir()
    (tmp_path / "examples" / "hurricanes_small_tn.txt").symlink_to(SOURCE / "examples" / "hurricanes_small_tn.txt")
    monkeypatch.chdir(tmp_path)
    namespace: dict[str, object] = {}
    exec(compile(code, "README.md", "exec"), namespace)
    assert (tmp_path / "clusters.png").read_bytes()[:4] == b"\x89PNG"
    import matplotlib.pyplot as plt

    plt.close("all")
    shown = [line.split("#", 1) for line in code.splitlines() if "#" in line]
    shown = [(e, c) for e, c in shown if e.strip() and "=" not in e]
    assert len(shown) >= 4
    for expression, comment in shown:
        expected = comment.strip().split(": ", 1)[0]
        assert repr(eval(expression, namespace)) == expected, expression
