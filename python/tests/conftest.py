"""What the tests share: the tools built beside the module, and their runs.

CTest hands over the tools and the examples through the environment
(TESSEL_EXE, TESSEL_TRAIN_EXE, TESSEL_CLASSIFY_EXE, TESSEL_CLUSTER_EXE,
TESSEL_EXAMPLES) and puts the built module on PYTHONPATH.
"""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

EXAMPLES = Path(os.environ.get("TESSEL_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))
IRIS_MAP = EXAMPLES / "iris" / "iris.wts"
IRIS_DATA = EXAMPLES / "iris" / "iris.dat"


def tool(name):
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set (the tests run through CTest)")
    return path


def built_tool(name):
    """A tool CTest hands over that the build may not make yet: an empty path
    means it does not, and the comparison with it fails rather than pass unseen."""
    if name not in os.environ:
        pytest.skip(f"{name} is not set (the tests run through CTest)")
    path = os.environ[name]
    if not path:
        pytest.fail(f"{name} is empty: this build makes no such tool")
    return path


def run_tessel(weights, labels, out):
    """Runs Tessel as a user does; it must succeed quietly."""
    run = subprocess.run([tool("TESSEL_EXE"), str(weights), str(labels), str(out)], capture_output=True, text=True)
    assert (run.returncode, run.stdout, run.stderr) == (0, "", "")


def run_train(args):
    """Runs TesselTrain; returns its standard output."""
    run = subprocess.run([tool("TESSEL_TRAIN_EXE"), *map(str, args)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout


def plain_winners(weights, X):
    """The winner rule written plainly: squared distances summed over the inputs in
    order, the first (lowest) unit of the smallest sum."""
    d = np.zeros((X.shape[0], weights.shape[0]))
    for j in range(X.shape[1]):
        d += (X[:, j : j + 1] - weights[None, :, j]) ** 2
    return np.argmin(d, axis=1)


def tied_map():
    """A 4 x 5 map on three inputs whose units repeat in pairs (units 2k and 2k+1
    equal), all on a lattice of quarter steps, so ties are everywhere."""
    rng = np.random.default_rng(7)
    half = rng.integers(0, 8, size=(10, 3)) * 0.25
    return np.repeat(half, 2, axis=0)


def lattice_rows(n, seed=11):
    """Rows on the same lattice, many of them exactly halfway between units."""
    rng = np.random.default_rng(seed)
    return rng.integers(-2, 10, size=(n, 3)) * 0.25


@pytest.fixture
def iris():
    import tessel

    X, labels = tessel.read_dataset(IRIS_DATA)
    return tessel.Map.load(IRIS_MAP), X, labels
