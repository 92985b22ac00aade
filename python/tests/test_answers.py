"""Answers for new rows (classify, predict) and clusters of the units, on maps
small enough to work out by hand, and the same on any number of threads."""

import math

import numpy as np
import pytest

import tessel
from conftest import lattice_rows, plain_winners, tied_map

# A 2 x 3 map on two inputs; units 4 and 5 are equal, so 4 wins and 5 comes second.
#   unit:   0      1      2      3      4      5
#   cell:   (0,0)  (0,1)  (0,2)  (1,0)  (1,1)  (1,2)
#   weight: (0,0)  (4,0)  (8,0)  (0,4)  (4,4)  (4,4)
HAND_WEIGHTS = [[0, 0], [4, 0], [8, 0], [0, 4], [4, 4], [4, 4]]
# Per unit what it won: a tie on unit 0 (the first label wins), unit 1 and 3
# empty, unit 5 weightless (so empty too).
HAND_LABELS = [[("a", 1.0), ("b", 1.0)], [], [("c", 2.0), ("a", 1.0)], None, [("b", 3.0)], [("d", 0.0)]]

# row, unit, distance, second, second distance, neighbours, prediction without and with empty="nearest"
HAND_ROWS = [
    ((3, 4), 4, 1.0, 5, 1.0, True, ("b", 1.0), ("b", 1.0)),  # 4 and 5 tie: the lower wins
    ((2, 0), 0, 2.0, 1, 2.0, True, ("a", 0.5), ("a", 0.5)),  # 0 and 1 tie; a and b tie on 0
    ((8, 3), 2, 3.0, 4, math.sqrt(17), False, ("c", 2 / 3), ("c", 2 / 3)),  # 2 and 4 are diagonal
    ((0, 7), 3, 3.0, 4, 5.0, True, (None, None), ("a", 0.5)),  # 3 is empty: 0 and 4 are as near, 0 gives
    ((4, 1), 1, 1.0, 4, 3.0, True, (None, None), ("a", 0.5)),  # 1 is empty: 0, 2 and 4 as near, 0 gives
]


@pytest.fixture
def hand():
    X = np.array([row[0] for row in HAND_ROWS], dtype=float)
    return tessel.Map(np.array(HAND_WEIGHTS, dtype=float), (2, 3)), X


def test_classify_on_a_hand_worked_map(hand):
    m, X = hand
    plain = m.classify(X)
    assert type(plain) is tessel.Classified and len(plain) == 3
    units, coordinates, distances = plain
    assert units.dtype == np.intp and coordinates.dtype == np.intp and distances.dtype == np.float64
    assert units.tolist() == [row[1] for row in HAND_ROWS]
    assert coordinates.tolist() == [[u // 3, u % 3] for u in units]
    assert distances.tolist() == [row[2] for row in HAND_ROWS]  # exactly: sums of whole numbers

    full = m.classify(X, second=True)
    assert type(full) is tessel.ClassifiedWithSecond
    for a, b in zip(full[:3], plain):
        np.testing.assert_array_equal(a, b)
    assert full.second_units.tolist() == [row[3] for row in HAND_ROWS]
    assert full.second_distances.tolist() == [row[4] for row in HAND_ROWS]
    assert full.neighbours.dtype == np.bool_ and full.neighbours.tolist() == [row[5] for row in HAND_ROWS]


def test_no_rows_give_empty_answers(hand):
    m, X = hand
    got = m.classify(X[:0], second=True)
    assert [a.shape for a in got] == [(0,), (0, 2), (0,), (0,), (0,), (0,)]
    assert m.predict(X[:0], map=HAND_LABELS) == []


def test_a_map_of_one_unit_has_no_second():
    m = tessel.Map(np.array([[1.0, 2.0]]), (1,))
    got = m.classify(np.array([[4.0, 6.0], [1.0, 2.0]]), second=True)
    assert got.units.tolist() == [0, 0] and got.distances.tolist() == [5.0, 0.0]
    assert got.second_units.tolist() == [-1, -1] and np.isnan(got.second_distances).all()
    assert got.neighbours.tolist() == [False, False]


@pytest.mark.parametrize("empty, column", [("none", 6), ("nearest", 7)])
def test_predict_on_a_hand_worked_map(hand, tmp_path, empty, column):
    m, X = hand
    expected = [row[column] for row in HAND_ROWS]
    labels, shares = m.predict(X, map=HAND_LABELS, empty=empty, return_share=True)
    assert labels == [text for text, _ in expected]
    assert [None if math.isnan(s) else s for s in shares] == [share for _, share in expected]
    assert m.predict(X, map=HAND_LABELS, empty=empty) == labels
    # The same from the map file of rows that won these lists.
    rows = [[w] * int(weight * 2) for w, won in zip(HAND_WEIGHTS, HAND_LABELS) for _, weight in (won or [])]
    texts = [text for won in HAND_LABELS for text, weight in (won or []) for _ in range(int(weight * 2))]
    path = tmp_path / "hand.map"
    m.save_map(path, np.array([r for group in rows for r in group], dtype=float), texts, [0.5] * len(texts))
    assert m.predict(X, map=path, empty=empty, return_share=True)[0] == labels
    assert m.predict(X, map=str(path), empty=empty) == labels


def test_a_map_with_no_labels_predicts_nothing(hand):
    m, X = hand
    for empty in ("none", "nearest"):
        assert m.predict(X, map=[None] * 6, empty=empty) == [None] * len(X)


def test_the_same_answers_on_1_2_and_7_threads():
    m = tessel.Map(tied_map(), (4, 5))
    X = lattice_rows(30000)  # runs on all seven threads
    lists = m.build_map(X[:400], [f"l{i % 7}" for i in range(400)])
    one = m.classify(X, second=True, threads=1)
    np.testing.assert_array_equal(one.units, plain_winners(m.weights, X))
    d = np.zeros(len(X))
    for j in range(X.shape[1]):
        d += (X[:, j] - m.weights[one.units, j]) ** 2
    np.testing.assert_array_equal(one.distances, np.sqrt(d))
    predicted = m.predict(X, map=lists, empty="nearest", threads=1, return_share=True)
    for threads in (2, 7):
        again = m.classify(X, second=True, threads=threads)
        for a, b in zip(one, again):
            np.testing.assert_array_equal(a, b)
        labels, shares = m.predict(X, map=lists, empty="nearest", threads=threads, return_share=True)
        assert labels == predicted[0]
        np.testing.assert_array_equal(shares, predicted[1])


def two_groups():
    """A 4 x 4 map whose left two columns lie near 0 and right two near 10."""
    rng = np.random.default_rng(3)
    W = np.where(np.arange(16)[:, None] % 4 < 2, 0.0, 10.0) + rng.random((16, 2)) * 0.1
    return tessel.Map(W, (4, 4))


def test_cluster_finds_two_obvious_groups():
    m = two_groups()
    halves = [0, 0, 1, 1] * 4
    got = m.cluster()
    assert got.dtype == np.intp and got.tolist() == halves
    assert m.cluster(2).tolist() == halves
    assert m.cluster(1).tolist() == [0] * 16
    assert m.cluster(16).tolist() == list(range(16))
    three = m.cluster(3)
    assert sorted(set(three.tolist())) == [0, 1, 2]
    # A cut of more clusters only splits clusters of fewer.
    assert all(len({halves[u] for u in np.flatnonzero(three == c)}) == 1 for c in range(3))
    # On a torus the first and last columns touch; the groups stay the same.
    torus = tessel.Map(m.weights, (4, 4), toroidal=True)
    assert torus.cluster(2).tolist() == halves
