"""Maps on hexagonal and toroidal grids against neighbours found here from
the units' positions: odd rows half a unit to the right, rows sqrt(3)/2
apart, a torus wrapping each way by its full length."""

import math

import numpy as np
import pytest

import tessel

TOPOLOGIES = [("rectangular", False), ("hexagonal", False), ("rectangular", True), ("hexagonal", True)]


def neighbours(grid, topology, toroidal):
    """Per unit, the units at distance 1, by brute force over every pair."""
    rows, columns = grid

    def position(unit):
        r, c = divmod(unit, columns)
        if topology == "hexagonal":
            return c + 0.5 * (r % 2), r * math.sqrt(3) / 2
        return float(c), float(r)

    height = rows * (math.sqrt(3) / 2 if topology == "hexagonal" else 1.0)
    shifts = [(i * columns, j * height) for i in (-1, 0, 1) for j in (-1, 0, 1)] if toroidal else [(0, 0)]
    units = rows * columns
    found = []
    for a in range(units):
        ax, ay = position(a)
        near = []
        for b in range(units):
            bx, by = position(b)
            d = min(math.hypot(ax - bx + sx, ay - by + sy) for sx, sy in shifts)
            if b != a and abs(d - 1) < 1e-9:
                near.append(b)
        found.append(near)
    return found


@pytest.mark.parametrize("topology,toroidal", TOPOLOGIES)
def test_umatrix_and_topographic_error_follow_the_topology(topology, toroidal):
    grid = (4, 5)
    rng = np.random.default_rng(7)
    W = rng.random((20, 3))
    m = tessel.Map(W, grid, topology=topology, toroidal=toroidal)
    assert m.topology == topology and m.toroidal == toroidal
    near = neighbours(grid, topology, toroidal)
    # Each unit's distances summed over its neighbours in ascending order (the
    # rectangular flat grid sums its own way, so that one is compared closely).
    expected = [sum(math.sqrt(sum((W[u][j] - W[v][j]) ** 2 for j in range(3))) for v in near[u]) / len(near[u])
                for u in range(20)]
    if topology == "rectangular" and not toroidal:
        np.testing.assert_allclose(m.umatrix().ravel(), expected, rtol=1e-15)
    else:
        assert m.umatrix().ravel().tolist() == expected
    X = rng.random((200, 3))
    apart = 0
    for x in X:
        order = np.argsort([float(np.sum((x - w) ** 2)) for w in W], kind="stable")
        apart += int(order[1]) not in near[int(order[0])]
    assert m.topographic_error(X) == apart / len(X)


def test_an_inner_hexagonal_unit_has_six_neighbours():
    near = neighbours((4, 4), "hexagonal", False)
    assert near[5] == [1, 2, 4, 6, 9, 10]  # (1, 1), an odd row
    assert max(len(n) for n in near) == 6


def test_topologies_the_grid_cannot_hold_are_refused():
    W = np.zeros((6, 1))
    with pytest.raises(ValueError, match="a hexagonal torus needs an even number of rows"):
        tessel.Map(W, (3, 2), topology="hexagonal", toroidal=True)
    with pytest.raises(ValueError, match="a hexagonal grid has two dimensions, not 1"):
        tessel.Map(W, (6,), topology="hexagonal")
    with pytest.raises(ValueError, match='topology must be "rectangular" or "hexagonal", not "square"'):
        tessel.Map(W, (2, 3), topology="square")
    # A rectangular torus and a flat hexagonal grid take odd rows.
    assert tessel.Map(W, (3, 2), toroidal=True).toroidal
    assert tessel.Map(W, (3, 2), topology="hexagonal").topology == "hexagonal"
    plain = tessel.Map(W, (2, 3))
    assert (plain.topology, plain.toroidal) == ("rectangular", False)


def test_saved_and_interchange_files_keep_the_topology(tmp_path):
    W = np.arange(12.0).reshape(6, 2)
    m = tessel.Map(W, (2, 3), topology="hexagonal", toroidal=True)
    path = tmp_path / "hexagonal.wts"
    m.save(path)
    assert "[Topology=Hexagonal Wrap=Toroidal ]" in path.read_text()
    again = tessel.Map.load(path)
    assert (again.topology, again.toroidal) == ("hexagonal", True)
    np.testing.assert_array_equal(again.umatrix(), m.umatrix())
    plain = tmp_path / "plain.wts"
    tessel.Map(W, (2, 3)).save(plain)
    assert "Topology" not in plain.read_text()

    cod = tmp_path / "map.cod"
    cod.write_text("2 hexa 3 2 bubble\n0 0\n1 0\n2 0\n0 1\n1 1\n2 1\n")
    hexa = tessel.Map.load(cod)
    assert (hexa.topology, hexa.toroidal, hexa.grid) == ("hexagonal", False, (2, 3))
    esom = tmp_path / "map.wts"
    esom.write_text("% 2 3 1\n% 1\n0\n1\n2\n3\n4\n5\n")
    torus = tessel.Map.load(esom)
    assert (torus.topology, torus.toroidal) == ("rectangular", True)
