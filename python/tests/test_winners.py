"""Winners and map files are Tessel's own, on the iris example and on data full of ties."""

import threading

import numpy as np
import pytest

import tessel
from conftest import IRIS_DATA, IRIS_MAP, lattice_rows, plain_winners, run_tessel, tied_map


def tessel_winners(tmp_path, weights_file, X):
    """Tessel's winner of every row: each row gets a label of its own, and the
    map file says which unit won it."""
    labels = [f"r{i}" for i in range(len(X))]
    data, out = tmp_path / "rows.dat", tmp_path / "rows.map"
    tessel.write_dataset(data, X, labels)
    run_tessel(weights_file, data, out)
    winners = np.full(len(X), -1)
    _, unit_labels = tessel.read_dataset(out)
    for unit, won in enumerate(unit_labels):
        for text, _ in won:
            winners[int(text[1:])] = unit
    return winners


@pytest.fixture
def tied(tmp_path):
    m = tessel.Map(tied_map(), (4, 5))
    path = tmp_path / "tied.wts"
    m.save(path)
    return tessel.Map.load(path), path


def test_iris_winners_are_tessels(tmp_path, iris):
    m, X, _ = iris
    got = m.winners(X)
    assert got.dtype == np.intp and got.shape == (150,)
    np.testing.assert_array_equal(tessel_winners(tmp_path, IRIS_MAP, X), got)
    np.testing.assert_array_equal(plain_winners(m.weights, X), got)


def test_ties_go_to_the_lower_unit_as_in_tessel(tmp_path, tied):
    m, path = tied
    X = lattice_rows(3000)
    got = m.winners(X)
    np.testing.assert_array_equal(plain_winners(m.weights, X), got)
    assert (got % 2 == 0).all(), "a tie went to the higher unit"
    np.testing.assert_array_equal(tessel_winners(tmp_path, path, X), got)
    for threads in (1, 2, 3):
        np.testing.assert_array_equal(got, m.winners(X, threads=threads))


def test_map_files_are_tessels_byte_for_byte(tmp_path, iris, tied):
    m, X, labels = iris
    ours, theirs = tmp_path / "ours.map", tmp_path / "theirs.map"
    m.save_map(ours, X, labels)
    run_tessel(IRIS_MAP, IRIS_DATA, theirs)
    assert ours.read_bytes() == theirs.read_bytes()

    # Several labels per row (the first counts), weights, rows without labels.
    m, path = tied
    X = lattice_rows(500, seed=3)
    rng = np.random.default_rng(5)
    names = ["ant", "bee", "cat", "dog~1", "e!"]
    rows = []
    for i in range(len(X)):
        k = rng.integers(0, 4)
        rows.append(None if k == 0 else [(names[rng.integers(0, 5)], float(rng.integers(1, 8)) / 4) for _ in range(k)])
    data = tmp_path / "tied.dat"
    tessel.write_dataset(data, X, rows)
    run_tessel(path, data, theirs)
    m.save_map(ours, X, rows)
    assert ours.read_bytes() == theirs.read_bytes()
    lists = m.build_map(*tessel.read_dataset(data))
    assert lists == tessel.read_dataset(theirs)[1]

    # Plain str labels weighed by `weights`.
    weights = rng.integers(1, 5, size=len(X)) / 2
    plain = [names[i % 5] for i in range(len(X))]
    tessel.write_dataset(data, X, [[(t, w)] for t, w in zip(plain, weights)])
    run_tessel(path, data, theirs)
    m.save_map(ours, X, plain, weights)
    assert ours.read_bytes() == theirs.read_bytes()


def test_any_layout_or_dtype_gives_the_winners_of_the_float64_copy(iris):
    m, X, _ = iris
    big = np.repeat(X, 3, axis=0)
    wide = np.hstack([X, X])
    for view in (big[::3], np.asfortranarray(X), wide[:, :4], wide[:, ::2]):
        assert not view.flags.c_contiguous
        np.testing.assert_array_equal(m.winners(np.ascontiguousarray(view, dtype=np.float64)), m.winners(view))
    x32 = X.astype(np.float32)
    np.testing.assert_array_equal(m.winners(x32.astype(np.float64)), m.winners(x32))
    ints = (X * 10).astype(np.int64)
    np.testing.assert_array_equal(m.winners(ints.astype(np.float64)), m.winners(ints))
    np.testing.assert_array_equal(m.winners(X[:5]), m.winners(X[:5].tolist()))


def test_four_threads_at_once(tied):
    m, _ = tied
    inputs = [lattice_rows(40000, seed=s) for s in range(4)]
    expected = [plain_winners(m.weights, X) for X in inputs]
    results = [None] * 4
    start = threading.Barrier(4)

    def work(k):
        start.wait()
        for _ in range(3):
            results[k] = m.winners(inputs[k])

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(4):
        np.testing.assert_array_equal(expected[k], results[k])
