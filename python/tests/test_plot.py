"""Map.plot against TesselPlot: the same inputs draw the same bytes."""

import gzip
import subprocess

import numpy as np
import pytest

import tessel
from conftest import EXAMPLES, IRIS_DATA, IRIS_MAP, built_tool, tool

IRIS_HEX = EXAMPLES / "iris" / "iris-hex.wts"


def tessel_plot(args, out):
    run = subprocess.run([built_tool("TESSEL_PLOT_EXE"), "--quiet", *map(str, args), str(out)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return out.read_bytes()


@pytest.fixture
def inputs(tmp_path):
    """Per weight file: the map, the iris rows and labels, and the files TesselPlot
    reads for them (a map file, a cluster file, a CSV with a header)."""
    X, labels = tessel.read_dataset(IRIS_DATA)
    made = {}
    for name, weights in (("rect", IRIS_MAP), ("hex", IRIS_HEX)):
        m = tessel.Map.load(weights)
        mapfile = tmp_path / f"{name}.map"
        m.save_map(mapfile, X[::3], labels[::3])
        clusterfile = tmp_path / f"{name}.cls.dat"
        run = subprocess.run([built_tool("TESSEL_CLUSTER_EXE"), "--clusters", "4", "--quiet", str(weights),
                              str(clusterfile)], capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        made[name] = (m, weights, mapfile, clusterfile)
    csv = tmp_path / "iris.csv"
    csv.write_text("sepal length,sepal width,petal length,petal width\n"
                   + "".join(",".join(repr(float(v)) for v in row) + "\n" for row in X))
    return made, X, labels, csv


# (id, map, Map.plot's keywords, TesselPlot's options); in the keywords "X",
# "labels", "map", "clusters" and "frame" stand for the inputs, in the options
# "DATA", "CSV", "MAP", "CLUSTERS" for their files.
CASES = [
    ("umatrix", "rect", {}, []),
    ("umatrix hex", "hex", {}, []),
    ("titled", "rect", {"title": "Iris <flowers> & \"petals\""}, ["--title", "Iris <flowers> & \"petals\""]),
    ("full umatrix", "rect", {"kind": "umatrix", "umatrix": "full"}, ["--kind", "umatrix", "--umatrix", "full"]),
    ("data", "rect", {"X": "X", "labels": "labels"}, ["--data", "DATA"]),
    ("data hex all", "hex", {"X": "X", "labels": "labels", "kind": "all"}, ["--data", "DATA", "--kind", "all"]),
    ("hits of rows", "rect", {"X": "X", "labels": "labels", "kind": ["hits"]}, ["--data", "DATA", "--kind", "hits"]),
    ("rows without labels", "rect", {"X": "frame", "kind": "hits"}, ["--data", "CSV", "--kind", "hits"]),
    ("map file", "rect", {"map": "MAP", "kind": "hits,labels"}, ["--map", "MAP", "--kind", "hits,labels"]),
    ("map lists", "hex", {"map": "lists", "kind": ["umatrix", "hits", "labels"]},
     ["--map", "MAP", "--kind", "umatrix,hits,labels"]),
    ("map and data", "rect", {"map": "MAP", "X": "X", "labels": "labels", "kind": "all"},
     ["--map", "MAP", "--data", "DATA", "--kind", "all"]),
    ("named planes", "rect", {"X": "frame", "kind": "planes"}, ["--data", "CSV", "--kind", "planes"]),
    ("cluster file", "rect", {"clusters": "CLUSTERS", "kind": "clusters,umatrix"},
     ["--clusters", "CLUSTERS", "--kind", "clusters,umatrix"]),
    ("cluster array", "hex", {"clusters": "array", "X": "X", "labels": "labels"},
     ["--clusters", "CLUSTERS", "--data", "DATA"]),
]


def arguments(case, inputs):
    made, X, labels, csv = inputs
    _, name, keywords, options = case
    m, weights, mapfile, clusterfile = made[name]
    import pandas as pd

    given = {"X": X, "labels": labels, "MAP": mapfile, "CLUSTERS": clusterfile,
             "lists": m.build_map(X[::3], labels[::3]), "array": m.cluster(4),
             "frame": pd.read_csv(csv)}
    files = {"DATA": IRIS_DATA, "CSV": csv, "MAP": mapfile, "CLUSTERS": clusterfile}
    kw = {k: given.get(v, v) if isinstance(v, str) else v for k, v in keywords.items()}
    return m, kw, [*(files.get(o, o) for o in options), weights]


@pytest.mark.parametrize("case", CASES, ids=[c[0] for c in CASES])
def test_plot_draws_tesselplots_bytes(case, inputs, tmp_path):
    pytest.importorskip("pandas")
    m, kw, args = arguments(case, inputs)
    picture = m.plot(**kw)
    svg = tessel_plot(args, tmp_path / "tool.svg")
    assert str(picture).encode() == picture.svg.encode() == picture._repr_svg_().encode() == svg
    assert picture.html.encode() == tessel_plot(args, tmp_path / "tool.html")


@pytest.mark.parametrize("suffix", [".svg", ".svgz", ".html"])
def test_save_writes_tesselplots_file(suffix, inputs, tmp_path):
    made, X, labels, _ = inputs
    m, weights, _, clusterfile = made["hex"]
    picture = m.plot(X=X, labels=labels, clusters=clusterfile, title="iris")
    picture.save(tmp_path / f"mine{suffix}")
    tool_file = tessel_plot(["--data", IRIS_DATA, "--clusters", clusterfile, "--title", "iris", weights],
                            tmp_path / f"tool{suffix}")
    assert (tmp_path / f"mine{suffix}").read_bytes() == tool_file
    if suffix == ".svgz":
        assert gzip.decompress(tool_file) == picture.svg.encode()


def test_a_map_in_a_notebook_is_its_umatrix(tmp_path):
    m = tessel.Map.load(IRIS_MAP)
    assert m._repr_svg_() == m.plot().svg == m.plot(kind="umatrix").svg
    assert m._repr_svg_().encode() == tessel_plot([IRIS_MAP], tmp_path / "u.svg")
    # A map too large to draw shows its repr instead.
    assert tessel.Map(np.zeros((1 << 21, 1)), (1 << 11, 1 << 10))._repr_svg_() is None


REFUSALS = [
    ({"kind": "hits"}, ValueError, 'kind "hits" needs X'),
    ({"kind": "labels,umatrix"}, ValueError, 'kind "labels" needs map'),
    ({"kind": "clusters"}, ValueError, 'kind "clusters" needs clusters'),
    ({"kind": "umatrix,petals"}, ValueError, 'kind: unknown kind "petals"; the kinds are umatrix, hits'),
    ({"kind": 3}, ValueError, "kind must be a str"),
    ({"umatrix": "half"}, ValueError, 'umatrix must be "units" or "full"'),
    ({"labels": ["a"]}, ValueError, "labels and names go with X"),
    ({"X": np.zeros((2, 3))}, ValueError, "X has 3 columns, the map takes 4 inputs"),
    ({"X": np.array([[0.0] * 4, [np.inf] * 4])}, ValueError, r"X\[1\] holds a value that is not a finite number"),
    ({"X": np.array([[1e200] * 4])}, ValueError, r"X\[0\] lies too far from every unit"),
    ({"X": np.zeros((2, 4)), "labels": ["a"]}, ValueError, "labels has 1 entries, X has 2 rows"),
    ({"map": [["a"]] * 3}, ValueError, "map has 3 label lists, the map 96 units"),
    ({"clusters": [0] * 95}, ValueError, "clusters has 95 entries, the map 96 units"),
    ({"clusters": [0.5] * 96}, ValueError, "clusters must be the path of a cluster file or whole numbers"),
    ({"clusters": [0] * 95 + [96]}, ValueError, r"clusters\[95\] is 96, not a whole number from 0 to 95"),
    ({"clusters": [0] * 95 + [2]}, ValueError, "the clusters run up to 2 but no unit is in cluster 1"),
    ({"map": "no such.map"}, tessel.FileError, "no such.map: cannot open the file"),
    ({"clusters": IRIS_DATA}, tessel.FileError, str(IRIS_DATA)),
]


@pytest.mark.parametrize("keywords,error,message", REFUSALS, ids=[str(r[0])[:40] for r in REFUSALS])
def test_plot_refuses_what_tesselplot_refuses(keywords, error, message):
    with pytest.raises(error, match=message):
        tessel.Map.load(IRIS_MAP).plot(**keywords)


def test_refusals_of_the_hexagonal_map_and_of_save(tmp_path):
    hexagonal = tessel.Map.load(IRIS_HEX)
    with pytest.raises(ValueError, match='umatrix="full" draws the cells between the units of a rectangular'):
        hexagonal.plot(umatrix="full")
    with pytest.raises(ValueError, match=r"the name must end in \.svg"):
        hexagonal.plot().save(tmp_path / "picture.png")
    with pytest.raises(tessel.FileError, match="cannot create the file"):
        hexagonal.plot().save(tmp_path / "no folder" / "picture.svg")
    assert not (tmp_path / "picture.png").exists()
