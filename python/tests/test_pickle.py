"""Maps pickled, copied and sent to other processes: the same winners and the
same saved file as the map they came from."""

import copy
import multiprocessing
import operator
import pickle

import numpy as np
import pytest

import tessel
from conftest import IRIS_DATA, IRIS_MAP


def rectangular():
    # Weights of 17 digits, which the network file rounds to 15.
    return tessel.Map(np.random.default_rng(3).random((12, 3)) / 3, (4, 3))


def hexagonal_torus():
    return tessel.Map(np.random.default_rng(4).random((24, 3)) * 7, (6, 4), "hexagonal", True)


def trained():
    return tessel.train(np.random.default_rng(5).random((80, 3)), grid=(5, 4), topology="hexagonal",
                        neighbourhood="bubble", epochs=3)


COPIES = {
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
    **{f"pickle{p}": (lambda m, p=p: pickle.loads(pickle.dumps(m, protocol=p))) for p in range(2, 6)},
}
MAPS = {"rectangular": rectangular, "hexagonal torus": hexagonal_torus, "trained": trained,
        "iris": lambda: tessel.Map.load(IRIS_MAP)}


def saved(m, path):
    m.save(path)
    return path.read_bytes()


@pytest.mark.parametrize("copier", COPIES.values(), ids=COPIES.keys())
@pytest.mark.parametrize("make", MAPS.values(), ids=MAPS.keys())
def test_a_copy_is_the_same_map(make, copier, tmp_path):
    m = make()
    again = copier(m)
    assert again is not m and type(again) is tessel.Map
    assert (again.grid, again.topology, again.toroidal) == (m.grid, m.topology, m.toroidal)
    np.testing.assert_array_equal(again.weights, m.weights)
    X = np.random.default_rng(9).random((500, m.inputs)) * (7 if m.toroidal else 1)
    np.testing.assert_array_equal(again.winners(X), m.winners(X))
    assert saved(again, tmp_path / "again.wts") == saved(m, tmp_path / "m.wts")


def test_the_state_keeps_what_the_file_does_not(tmp_path):
    m = trained()
    state = m.__getstate__()
    assert state[0] == 1 and state[3] == "bubble"
    assert state[1] == saved(m, tmp_path / "m.wts")
    # Every weight exactly, where the file keeps 15 digits of them.
    m = rectangular()
    m.save(tmp_path / "r.wts")
    assert not np.array_equal(tessel.Map.load(tmp_path / "r.wts").weights, m.weights)
    np.testing.assert_array_equal(pickle.loads(pickle.dumps(m)).weights, m.weights)


def good_state():
    return trained().__getstate__()


BAD_STATES = {
    "not a tuple": (lambda s: [1, s[1], s[2], s[3]], TypeError),
    "empty": (lambda s: (), ValueError),
    "later format": (lambda s: (2,) + s[1:], ValueError),
    "format not a number": (lambda s: ("1",) + s[1:], ValueError),
    "too short": (lambda s: s[:3], ValueError),
    "network as str": (lambda s: (1, s[1].decode(), s[2], s[3]), ValueError),
    "network not a map": (lambda s: (1, b"[FormatVersion = 1.0]\n", s[2], s[3]), ValueError),
    "network cut short": (lambda s: (1, s[1][: len(s[1]) // 2], s[2], s[3]), ValueError),
    "too few weights": (lambda s: (1, s[1], s[2][:-1], s[3]), ValueError),
    "weights reshaped": (lambda s: (1, s[1], s[2].reshape(s[2].shape[1], -1), s[3]), ValueError),
    "weight not finite": (lambda s: (1, s[1], np.where(s[2] > 0.5, np.nan, s[2]), s[3]), ValueError),
    "weights not numbers": (lambda s: (1, s[1], "weights", s[3]), ValueError),
    "unknown neighbourhood": (lambda s: (1, s[1], s[2], "cosine"), ValueError),
}


@pytest.mark.parametrize("spoil,error", BAD_STATES.values(), ids=BAD_STATES.keys())
def test_a_bad_state_is_refused(spoil, error):
    m = tessel.Map.__new__(tessel.Map)
    with pytest.raises(error):
        m.__setstate__(spoil(good_state()))


@pytest.mark.parametrize("method", ["spawn", "fork"])
def test_maps_go_to_other_processes_and_back(method):
    X = tessel.read_dataset(IRIS_DATA)[0]
    maps = [tessel.Map.load(IRIS_MAP), tessel.Map(np.random.default_rng(4).random((24, 4)) * 7, (6, 4), "hexagonal", True)]
    with multiprocessing.get_context(method).Pool(2) as pool:
        winners = pool.map(operator.methodcaller("winners", X), maps)
        back = pool.map(copy.deepcopy, maps)
    for got, mine in zip(winners, maps):
        np.testing.assert_array_equal(got, mine.winners(X))
    for got, mine in zip(back, maps):
        np.testing.assert_array_equal(got.winners(X), mine.winners(X))


def test_joblib_runs_a_map_in_other_processes():
    joblib = pytest.importorskip("joblib")
    X = tessel.read_dataset(IRIS_DATA)[0]
    m = tessel.Map.load(IRIS_MAP)
    halves = joblib.Parallel(n_jobs=2, backend="loky")(
        joblib.delayed(operator.methodcaller("winners", part))(m) for part in (X[:75], X[75:]))
    np.testing.assert_array_equal(np.concatenate(halves), m.winners(X))
