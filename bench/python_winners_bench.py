"""Times tessel's Map.winners against the two ways Python users find nearest
units, side by side in one run, and counts how many rows each gets wrong.

    scripts/install-packages bench        # the test packages and OpenBLAS
    cmake --workflow --preset default
    PYTHONPATH=build/python /usr/bin/python3 bench/python_winners_bench.py

The peers:
  sklearn   sklearn.metrics.pairwise_distances_argmin(X, W)
  numpy     argmin(||w||^2 - 2 X @ W.T), the expansion MiniSom-style code uses

Both expand the squared distance into dot products, which BLAS computes
fast but with a rounding error that grows with the norms involved; tessel
sums (x - w)^2 over the inputs in order, the rule every Tessel tool uses.

Workloads:
  M             100,000 rows x 64 inputs on a 40 x 40 map, uniform in [0, 1)
                (the shape and distribution of map_bench's M; numpy's
                generator, so not the same numbers)
  M-near-ties   the same map; every row lies within 1e-13 (relative) of the
                bisector of a unit and its grid neighbour, so the two
                distances differ in the last bits
  M-offset      the near-tie rows and the map moved by 1000 in every input,
                as raw measurements far from the origin often are

"wrong" counts rows whose unit differs from the exact winner, which tessel
gives; a plain in-order loop in numpy checks tessel on the near-tie sets.
"""

import os
import sys
import time

import numpy as np
import sklearn
from sklearn.metrics import pairwise_distances_argmin

import tessel

ROWS, INPUTS, SIDE = 100_000, 64, 40


def best_of(repeats, call):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return min(times), result


def numpy_trick(X, W):
    return np.argmin((W * W).sum(axis=1)[None, :] - 2.0 * (X @ W.T), axis=1)


def plain_winners(X, W, chunk=2000):
    """The winner rule written plainly: in-order sums, the first minimum."""
    out = np.empty(len(X), dtype=np.intp)
    for start in range(0, len(X), chunk):
        part = X[start : start + chunk]
        d = np.zeros((len(part), len(W)))
        for j in range(X.shape[1]):
            d += (part[:, j : j + 1] - W[None, :, j]) ** 2
        out[start : start + chunk] = np.argmin(d, axis=1)
    return out


def near_ties(W, rng):
    """Rows on the bisector of unit a and its right or lower grid neighbour b,
    nudged towards either by a relative 1e-13 or less."""
    a = rng.integers(0, SIDE * SIDE, size=ROWS)
    right = (a % SIDE < SIDE - 1) & (rng.random(ROWS) < 0.5)
    b = np.where(right, a + 1, np.where(a + SIDE < SIDE * SIDE, a + SIDE, a - SIDE))
    nudge = rng.uniform(-1e-13, 1e-13, size=(ROWS, 1))
    return (W[a] + W[b]) / 2 + nudge * (W[a] - W[b])


def main():
    rng = np.random.default_rng(20261215)
    W = rng.random((SIDE * SIDE, INPUTS))
    workloads = [("M", W, rng.random((ROWS, INPUTS)))]
    ties = near_ties(W, rng)
    workloads.append(("M-near-ties", W, ties))
    workloads.append(("M-offset", W + 1000.0, ties + 1000.0))

    threads = len(os.sched_getaffinity(0))
    print(f"numpy {np.__version__}, scikit-learn {sklearn.__version__}, {threads} hardware threads")
    libraries = {line.split()[-1] for line in open("/proc/self/maps") if line.rstrip().endswith(".so.3") or ".so" in line}
    print("BLAS:", ", ".join(sorted(os.path.basename(p) for p in libraries if "libblas" in p or "openblas" in p)))
    print(f"{'workload':12} {'tessel':>9} {'sklearn':>9} {'numpy':>9}   {'sklearn/tessel':>14} "
          f"{'numpy/tessel':>12}   wrong: tessel sklearn numpy")
    for name, weights, X in workloads:
        m = tessel.Map(weights, (SIDE, SIDE))
        t_tessel, exact = best_of(3, lambda: m.winners(X))
        t_sklearn, by_sklearn = best_of(3, lambda: pairwise_distances_argmin(X, weights))
        t_numpy, by_numpy = best_of(3, lambda: numpy_trick(X, weights))
        wrong_tessel = "-"
        if name != "M":
            wrong_tessel = int((plain_winners(X, weights) != exact).sum())
        print(f"{name:12} {t_tessel:8.3f}s {t_sklearn:8.3f}s {t_numpy:8.3f}s   {t_sklearn / t_tessel:13.2f}x "
              f"{t_numpy / t_tessel:11.2f}x   {wrong_tessel!s:>12} {int((by_sklearn != exact).sum()):7d} "
              f"{int((by_numpy != exact).sum()):5d}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
