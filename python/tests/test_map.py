"""The map's other results against plain computations written here."""

import gzip
import math

import numpy as np
import pytest

import tessel
from conftest import EXAMPLES, plain_winners


def test_results_follow_the_winners(iris):
    m, X, _ = iris
    winners = m.winners(X)
    W = m.weights
    assert W.shape == (96, 4) and m.grid == (12, 8) and m.units == 96 and m.inputs == 4
    np.testing.assert_array_equal(m.coordinates(X), np.stack([winners // 8, winners % 8], axis=1))
    np.testing.assert_array_equal(m.quantize(X), W[winners])
    hits = m.hits(X)
    assert hits.shape == (12, 8)
    np.testing.assert_array_equal(hits.ravel(), np.bincount(winners, minlength=96))
    # Summed in row order, as TesselTrain sums them.
    distances = [float(np.sqrt(sum((x[j] - W[w][j]) ** 2 for j in range(4)))) for x, w in zip(X, winners)]
    # The distances are added exactly and rounded once, as math.fsum adds them.
    assert m.quantization_error(X) == math.fsum(distances) / len(X)
    # TesselTrain printed these for this map and data.
    assert "%g" % m.quantization_error(X) == "0.260782"
    assert "%g" % m.topographic_error(X) == "0.113333"


def test_umatrix_is_the_mean_distance_to_grid_neighbours(iris):
    m, _, _ = iris
    W = m.weights.reshape(12, 8, 4)
    expected = np.zeros((12, 8))
    for r in range(12):
        for c in range(8):
            near = [(r + dr, c + dc) for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1))
                    if 0 <= r + dr < 12 and 0 <= c + dc < 8]
            expected[r, c] = np.mean([np.sqrt(((W[r, c] - W[n]) ** 2).sum()) for n in near])
    np.testing.assert_allclose(m.umatrix(), expected, rtol=1e-12)


def test_a_map_made_from_weights_round_trips(tmp_path):
    W = np.arange(24.0).reshape(6, 4) / 7
    m = tessel.Map(W, (3, 2))
    assert repr(m) == "tessel.Map(grid=(3, 2), inputs=4)"
    np.testing.assert_array_equal(m.weights, W)
    m.save(tmp_path / "m.wts")
    again = tessel.Map.load(tmp_path / "m.wts")
    assert again.grid == (3, 2)
    X = np.random.default_rng(1).random((50, 4)) * 4
    np.testing.assert_array_equal(again.winners(X), plain_winners(again.weights, X))
    one = tessel.Map(W[:1], [1])
    assert repr(one) == "tessel.Map(grid=(1,), inputs=4)" and one.umatrix().tolist() == [0.0]


def test_datasets_round_trip(tmp_path):
    X = np.array([[0.5, -2.0], [1e-3, 4.25], [7.0, 0.0]])
    path = tmp_path / "d.dat"
    tessel.write_dataset(path, X, ["a", None, [("b", 0.5), "c"]])
    Y, labels = tessel.read_dataset(path)
    np.testing.assert_array_equal(X, Y)
    assert labels == [[("a", 1.0)], [], [("b", 0.5), ("c", 1.0)]]
    tessel.write_dataset(path, X)
    assert tessel.read_dataset(path)[1] is None
    # No columns: a file of labels alone reads back; without labels it is refused.
    tessel.write_dataset(path, np.zeros((2, 0)), ["a", "b"])
    assert tessel.read_dataset(path)[1] == [[("a", 1.0)], [("b", 1.0)]]
    with pytest.raises(ValueError):
        tessel.write_dataset(path, np.zeros((2, 0)))
    assert tessel.read_dataset(path)[0].shape == (2, 0)


def test_gzip_files_read_as_the_plain_ones(tmp_path):
    for name in ("labels.dat", "map.wts"):
        (tmp_path / name).write_bytes(gzip.compress((EXAMPLES / name).read_bytes()))
    X, labels = tessel.read_dataset(tmp_path / "labels.dat")
    Y, plain = tessel.read_dataset(EXAMPLES / "labels.dat")
    np.testing.assert_array_equal(X, Y)
    assert labels == plain
    np.testing.assert_array_equal(tessel.Map.load(tmp_path / "map.wts").weights,
                                  tessel.Map.load(EXAMPLES / "map.wts").weights)
