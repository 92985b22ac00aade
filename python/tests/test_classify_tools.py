"""classify, predict and cluster give what TesselClassify and TesselCluster write
for the same map and rows: every unit, coordinate, distance, second, label and
share, the numbers read back from the tools' shortest decimal forms exactly."""

import csv
import math
import subprocess

import pytest

import tessel
from conftest import IRIS_DATA, IRIS_MAP, built_tool, lattice_rows, tied_map


def run_tool(variable, args, out):
    run = subprocess.run([built_tool(variable), *map(str, args)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(out, newline="") as f:
        table = list(csv.reader(f))
    return table[0], table[1:]


def assert_tool_classifies_as_the_module(tmp_path, m, weights, data, X, map_file=None, empty="none", second=False):
    out = tmp_path / "out.csv"
    options = (["--map", map_file] if map_file else []) + (["--empty", empty] if empty != "none" else [])
    options += ["--second"] if second else []
    header, rows = run_tool("TESSEL_CLASSIFY_EXE", [*options, weights, data, out], out)
    expected = ["row", "unit", "unit_row", "unit_column", "distance"]
    expected += ["second_unit", "second_distance", "neighbours"] if second else []
    expected += ["label", "share"] if map_file else []
    assert header == expected
    column = {name: [row[i] for row in rows] for i, name in enumerate(header)}
    assert len(rows) == len(X)
    assert column["row"] == [str(r) for r in range(1, len(X) + 1)]  # rows count from 1, as lines do

    got = m.classify(X, second=second, threads=3)
    assert [int(u) for u in column["unit"]] == got.units.tolist()
    assert [[int(r), int(c)] for r, c in zip(column["unit_row"], column["unit_column"])] == got.coordinates.tolist()
    assert [float(d) for d in column["distance"]] == got.distances.tolist()
    if second:
        assert [int(u) for u in column["second_unit"]] == got.second_units.tolist()
        assert [float(d) for d in column["second_distance"]] == got.second_distances.tolist()
        assert [n == "1" for n in column["neighbours"]] == got.neighbours.tolist()
        assert set(column["neighbours"]) <= {"0", "1"}
    if map_file:
        labels, shares = m.predict(X, map=map_file, empty=empty, return_share=True)
        assert [text or None for text in column["label"]] == labels
        assert [float(s) if s else None for s in column["share"]] == [None if math.isnan(s) else s for s in shares]
        return labels
    return None


def test_iris_rows_are_classified_as_the_tool_does(tmp_path, iris):
    m, X, labels = iris
    assert_tool_classifies_as_the_module(tmp_path, m, IRIS_MAP, IRIS_DATA, X)
    assert_tool_classifies_as_the_module(tmp_path, m, IRIS_MAP, IRIS_DATA, X, second=True)


def test_iris_predictions_from_half_the_rows_are_the_tools(tmp_path, iris):
    # The map file of every other row leaves units empty that the other rows fall on.
    m, X, labels = iris
    half = tmp_path / "half.map"
    m.save_map(half, X[::2], labels[::2])
    plain = assert_tool_classifies_as_the_module(tmp_path, m, IRIS_MAP, IRIS_DATA, X, map_file=half)
    nearest = assert_tool_classifies_as_the_module(tmp_path, m, IRIS_MAP, IRIS_DATA, X, map_file=half,
                                                   empty="nearest", second=True)
    assert None in plain and None not in nearest


def test_tied_rows_without_labels_are_classified_as_the_tool_does(tmp_path):
    m = tessel.Map(tied_map(), (4, 5))
    weights, data, lists = tmp_path / "tied.wts", tmp_path / "rows.dat", tmp_path / "tied.map"
    m.save(weights)
    X = lattice_rows(3000)
    tessel.write_dataset(data, X)  # quarter steps: the file holds them exactly
    m.save_map(lists, X[:40], [f"l{i % 3}" for i in range(40)])
    assert_tool_classifies_as_the_module(tmp_path, m, weights, data, X, map_file=lists, empty="nearest",
                                         second=True)


@pytest.mark.parametrize("k", [None, 3])
def test_clusters_are_the_tools(tmp_path, k):
    tied = tmp_path / "tied.wts"
    tessel.Map(tied_map(), (4, 5)).save(tied)
    for weights in (IRIS_MAP, tied):
        m = tessel.Map.load(weights)
        out = tmp_path / "clusters.csv"
        header, rows = run_tool("TESSEL_CLUSTER_EXE", [*(["--clusters", k] if k else []), weights, out], out)
        assert header == ["unit_row", "unit_column", "cluster"]
        columns = m.grid[1]
        assert [[int(r), int(c)] for r, c, _ in rows] == [[u // columns, u % columns] for u in range(m.units)]
        assert [int(cluster) for _, _, cluster in rows] == m.cluster(k).tolist()
