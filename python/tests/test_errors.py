"""Every fault reaches Python as ValueError or tessel.FileError, with the library's message."""

import numpy as np
import pytest

import tessel
from conftest import EXAMPLES, IRIS_MAP, run_tessel


def test_bad_arrays_are_value_errors(iris):
    m, X, labels = iris
    bad = X.copy()
    bad[41, 2] = np.nan
    far = X.copy()
    far[7, 0] = 1e200
    lists = m.build_map(X, labels)
    cases = [
        (lambda: m.winners(X[:, :3]), "X has 3 columns, the map takes 4 inputs"),
        (lambda: m.winners(X[0]), "X must be a 2-D array (rows, inputs), not one of 1 dimensions; one row is "
                                  "X.reshape(1, -1)"),
        (lambda: m.winners([["a", "b", "c", "d"]]), "X must be an array of numbers"),
        (lambda: m.winners(bad), "X[41] holds a value that is not a finite number"),
        (lambda: m.coordinates(bad), "X[41] holds a value that is not a finite number"),
        (lambda: m.quantization_error(bad), "X[41] holds a value that is not a finite number"),
        (lambda: m.build_map(bad, labels), "X[41] holds a value that is not a finite number"),
        (lambda: m.winners(far), "X[7] lies too far from every unit: no unit is nearer than the winner rule's "
                                 "limit of 1e30"),
        (lambda: m.build_map(far, labels), "X[7] lies too far from every unit: no unit is nearer than the winner "
                                           "rule's limit of 1e30"),
        (lambda: m.topographic_error(far), "X[7] lies too far from every unit: no unit is nearer than the winner "
                                           "rule's limit of 1e30"),
        (lambda: m.build_map(X, labels[:-1]), "labels has 149 entries, X has 150 rows"),
        (lambda: m.build_map(X[:2], ["ok", ""]), "labels[1]: an empty text is not a label (None is a row without "
                                                 "one)"),
        (lambda: m.build_map(X[:2], ["ok", [["a"]]]), "labels[1] must be None, a label (a str, a number or any "
                                                      "other hashable value), or a sequence of labels, each a "
                                                      "label or a (label, weight) pair"),
        (lambda: m.build_map(X[:2], ["a", "b"], [1, np.inf]), 'labels[1]: the weight of label "b" is not a '
                                                              "finite number"),
        (lambda: m.build_map(X[[0, 0]], ["a", "a"], [1e308, 1e308]), 'the weights of label "a" won by map unit (0, 4) '
                                                                 "add up to more than a double holds"),
        (lambda: m.build_map(X[:2], ["a", "b"], [1]), "weights must hold one number per row of X"),
        (lambda: tessel.Map(np.zeros((6, 2)), (4, 2)), "grid 4x2 does not hold the 6 units of weights"),
        (lambda: tessel.Map(np.full((6, 2), np.nan), (6,)), "weights[0] holds a value that is not a finite number"),
        (lambda: tessel.write_dataset("unused.dat", bad), "X[41] holds a value that is not a finite number"),
        (lambda: tessel.write_dataset("unused.dat", np.zeros((3, 0))), "X has no columns and there are no labels: "
                                                                     "the file would hold no table, which no "
                                                                     "reader takes"),
        (lambda: m.winners(X, threads=0), "threads must be from 1 to 1024"),
        (lambda: m.classify(X[:, :3]), "X has 3 columns, the map takes 4 inputs"),
        (lambda: m.classify(bad, second=True), "X[41] holds a value that is not a finite number"),
        (lambda: m.classify(far), "X[7] lies too far from every unit: no unit is nearer than the winner rule's "
                                  "limit of 1e30"),
        (lambda: m.predict(bad, map=lists), "X[41] holds a value that is not a finite number"),
        (lambda: m.predict(far, map=lists, empty="nearest"), "X[7] lies too far from every unit: no unit is "
                                                             "nearer than the winner rule's limit of 1e30"),
        (lambda: m.predict(X, map=lists[:-1]), "map has 95 entries, the map has 96 units"),
        (lambda: m.predict(X, map=[{}] * 96), "map[0] must be None, a label (a str, a number or any other "
                                              "hashable value), or a sequence of labels, each a label or a "
                                              "(label, weight) pair"),
        (lambda: m.predict(X, map=[""] * 96), "map[0]: an empty text is not a label (None is a row without one)"),
        (lambda: m.predict(X, map=3), "map must be the path of a map file or a sequence of label lists, one per "
                                      "unit, as build_map returns"),
        (lambda: m.predict(X, map=lists, empty="all"), 'empty must be "none" or "nearest", not "all"'),
        (lambda: m.cluster(0), "cannot cut a map of 96 units into 0 clusters: a cut gives 1 to 96"),
        (lambda: m.cluster(97), "cannot cut a map of 96 units into 97 clusters: a cut gives 1 to 96"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == message


def test_bad_files_are_file_errors_with_the_line(tmp_path, iris):
    m, X, labels = iris
    broken = tmp_path / "broken.dat"
    broken.write_text("[DataSet] [Rows = 1] [Inputs = 2] [ExpectedOutputs = 0]\n[Data]\n1 x []\n")
    broken_map = tmp_path / "broken.map"
    broken_map.write_text("[DataSet] [Rows = 1] [Inputs = 2] [ExpectedOutputs = Labels]\n[Data]\n0 x []\n")
    cod = tmp_path / "broken.cod"
    cod.write_text("2 rect 2 1 gaussian\n0 0\n1 nope\n")
    missing = tmp_path / "no" / "such.wts"
    colours = tmp_path / "colours.map"  # a map file of a 3 x 4 map, not of iris' 12 x 8
    run_tessel(EXAMPLES / "map.wts", EXAMPLES / "labels.dat", colours)
    cases = [
        (lambda: tessel.read_dataset(broken), f"{broken}, line 3: number-expected"),
        (lambda: tessel.Map.load(cod), f'{cod}, line 3, column 2: "nope" is not a finite number'),
        (lambda: tessel.Map.load(missing), f"{missing}: cannot open the file"),
        (lambda: tessel.Map.load(EXAMPLES / "labels.dat"), f"{EXAMPLES / 'labels.dat'}: the file holds a table "
                                                           "(dataset), not a map"),
        (lambda: m.save(missing), f"{missing}: cannot write the file: Error on File Create"),
        (lambda: m.save_map(missing, X, labels), f"{missing}: cannot write the file"),
        (lambda: tessel.write_dataset(missing, X), f"{missing}: cannot write the file"),
        (lambda: m.predict(X, map=colours), f"{colours}: row 5 is at 1 0, where unit 4 of the map lies at 0 4"),
        (lambda: m.predict(X, map=missing), f"{missing}: cannot open the file"),
        (lambda: m.predict(X, map=IRIS_MAP), f"{IRIS_MAP}: not a map file that Tessel wrote: it holds network, "
                                             "not a data set"),
        (lambda: m.predict(X, map=broken_map), f"{broken_map}, line 3: number-expected"),
    ]
    for call, message in cases:
        with pytest.raises(tessel.FileError) as error:
            call()
        assert isinstance(error.value, OSError)
        assert str(error.value) == message
    assert not missing.parent.exists()


def test_a_path_holding_a_nul_is_a_value_error(tmp_path, monkeypatch, iris):
    # As Python's own open(): the name would end at the NUL and write "a".
    m, X, labels = iris
    monkeypatch.chdir(tmp_path)
    for path in ("a\0b", b"a\0b"):
        cases = [
            lambda: m.save(path),
            lambda: m.save_map(path, X, labels),
            lambda: tessel.write_dataset(path, X),
            lambda: tessel.Map.load(path),
            lambda: tessel.read_dataset(path),
        ]
        for call in cases:
            with pytest.raises(ValueError) as error:
                call()
            assert not isinstance(error.value, tessel.FileError)
            assert str(error.value) == "embedded null byte"
    assert list(tmp_path.iterdir()) == []


def test_every_name_has_a_manual():
    for thing in (tessel, tessel.Map, tessel.train, tessel.read_dataset, tessel.write_dataset, tessel.FileError,
                  tessel.Classified, tessel.ClassifiedWithSecond):
        assert thing.__doc__ and len(thing.__doc__) > 40, thing
    for name in ("load", "save", "winners", "coordinates", "quantize", "quantization_error", "topographic_error",
                 "umatrix", "hits", "build_map", "save_map", "classify", "predict", "cluster"):
        assert len(getattr(tessel.Map, name).__doc__) > 60, name
    for name in ("weights", "grid", "inputs", "units"):
        assert getattr(tessel.Map, name).__doc__, name
