"""Labels of any kind through the module's files and back, and read_table with the tools' table options."""

import gzip
import subprocess
from pathlib import Path

import numpy as np
import pytest

import tessel

# Texts a label word cannot hold as they stand, with the word the files hold.
AWKWARD = [
    ("setosa", "setosa"),
    ("Barolo wine", "Barolo%20wine"),
    ("Barberà", "Barber%C3%A0"),
    ("50%", "50%25"),
    ("Mazda%20RX4", "Mazda%2520RX4"),
    ("a=b,c", "a%3Db%2Cc"),
    ("[x] /*y*/ <z>", "%5Bx%5D%20%2F%2Ay%2A%2F%20%3Cz%3E"),
    ("tab\there\nand a line", "tab%09here%0Aand%20a%20line"),
    ("日本", "%E6%97%A5%E6%9C%AC"),
    (" ", "%20"),
]


def test_escape_and_unescape_are_the_interchange_escaping():
    for text, word in AWKWARD:
        assert tessel.escape_label(text) == word
        assert tessel.unescape_label(word) == text
    # A "%" not followed by two hex digits is kept, as the tools read it.
    for word, text in [("50%", "50%"), ("%zz", "%zz"), ("%4", "%4"), ("%41%4a", "AJ"), ("%%41", "%A")]:
        assert tessel.unescape_label(word) == text
    # Bytes that are not UTF-8 come back as surrogateescape gives them, and go back.
    assert tessel.unescape_label("%FF") == "\udcff"
    assert tessel.escape_label("\udcff") == "%FF"
    for call, message in [
        (lambda: tessel.escape_label(""), "an empty text is not a label (None is a row without one)"),
        (lambda: tessel.escape_label(" " * 342), '"' + " " * 40 + '..." is too long for a label: at most 1024 '
                                                 "bytes once escaped"),
    ]:
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == message
    assert tessel.escape_label(" " * 341) == "%20" * 341
    iris_map = tessel.Map(np.zeros((1, 1)), (1,))
    for labels, weights, message in [
        (["é" * 171], None, 'labels[0]: "' + "é" * 20 + '..." is too long for a label: at most 1024 bytes once escaped'),
        ([[("Barolo wine", np.inf)]], None, 'labels[0]: the weight of label "Barolo wine" is not a finite number'),
        ([3], [np.nan], 'labels[0]: the weight of label "3" is not a finite number'),
    ]:
        with pytest.raises(ValueError) as error:
            iris_map.build_map(np.zeros((1, 1)), labels, weights)
        assert str(error.value) == message


def labelled_iris(iris):
    """Iris with a label of another kind on every row: the texts cycle through
    awkward ones, ints, numpy scalars and other hashables."""
    m, X, _ = iris
    kinds = [text for text, _ in AWKWARD] + [3, np.int64(-4), np.str_("np é"), True, 2.5, np.float64(0.25), frozenset("t")]
    texts = [text for text, _ in AWKWARD] + ["3", "-4", "np é", "True", "2.5", "0.25", "frozenset({'t'})"]
    y = [kinds[i % len(kinds)] for i in range(len(X))]
    return m, X, y, [texts[i % len(kinds)] for i in range(len(X))]


def test_labels_of_any_kind_come_back_from_the_files_as_their_texts(tmp_path, iris):
    m, X, y, texts = labelled_iris(iris)
    lists = m.build_map(X, y)
    # The unit lists hold the texts: the same lists as for the texts themselves.
    assert lists == m.build_map(X, texts)
    winners = m.winners(X)
    for unit, won in enumerate(lists):
        assert {text for text, _ in won} == {texts[r] for r in range(len(X)) if winners[r] == unit}
    saved = tmp_path / "any.map"
    m.save_map(saved, X, texts)
    _, read = tessel.read_dataset(saved)
    assert read == lists
    assert "Barolo%20wine" in saved.read_text()
    assert m.predict(X, map=saved) == m.predict(X, map=lists)
    assert set(m.predict(X, map=saved)) <= set(texts)
    # A data set keeps every row's labels.
    data = tmp_path / "any.dat"
    tessel.write_dataset(data, X, texts)
    _, rows = tessel.read_dataset(data)
    assert rows == [[(text, 1.0)] for text in texts]
    assert tessel.read_table(data).labels == texts


def test_scikit_learn_style_y_is_one_label_per_row(iris):
    m, X, _ = iris
    ints = np.arange(len(X)) % 3
    strings = np.array(["Barolo wine", "Grignolino", "Barberà"])[ints]
    expected = m.build_map(X, [str(i) for i in ints])
    assert m.build_map(X, ints) == expected
    assert m.build_map(X, ints.tolist()) == expected
    assert m.build_map(X, ints.reshape(-1, 1)) == expected  # a column of y: one label per row
    assert m.predict(X, map=m.build_map(X, strings)) == m.predict(X, map=m.build_map(X, list(strings)))
    predicted = m.predict(X, map=m.build_map(X, strings), empty="nearest")
    assert set(predicted) == set(strings.tolist())


def test_plain_word_labels_are_written_as_tessel_writes_them(tmp_path, iris):
    # Tessel writes the same bytes for the same words, so plain words are not escaped.
    m, X, labels = iris
    ours = tmp_path / "ours.map"
    m.save_map(ours, X, labels)
    assert tessel.read_dataset(ours)[1] == m.build_map(X, labels)
    assert "[virginica=3.000000000 ]" in ours.read_text()


def test_read_table_takes_scikit_learns_wine_with_its_count_line():
    datasets = pytest.importorskip("sklearn.datasets")
    WINE = str(Path(datasets.__file__).parent / "data" / "wine_data.csv")
    text = open(WINE).read().splitlines()
    table = tessel.read_table(WINE, skip_lines=1, label=14)
    rows = [line.split(",") for line in text[1:]]
    np.testing.assert_array_equal(table.X, np.array([[float(v) for v in row[:13]] for row in rows]))
    assert table.X.dtype == np.float64
    assert table.labels == [row[13] for row in rows]
    assert (table.names, table.keys, table.notes) == (None, None, [])
    np.testing.assert_array_equal(table.weights, np.ones(178))
    with pytest.raises(tessel.FileError) as error:
        tessel.read_table(WINE)
    # The tools' hint, in the keywords' words.
    assert str(error.value) == (WINE + ", line 1: the header has 5 fields where the first row, on line 2, has 14; "
                                "it looks like a count line (178 rows, 13 columns): skip_lines 1 skips it, and "
                                "label 14 keeps the column after the counted ones (the target) out of the inputs")


def test_read_table_takes_r_style_csv_and_every_format(tmp_path):
    # R's write.csv2: a decimal comma, ";" between fields, the row names first under "".
    cars = tmp_path / "cars.csv"
    cars.write_text('"";"mpg";"cyl";"wt"\n"Mazda RX4";21;6;2,62\n"Mazda RX4 Wag";21;6;2,875\n"Datsun 710";22,8;4;2,32\n')
    table = tessel.read_table(cars, decimal=",")
    np.testing.assert_array_equal(table.X, [[21, 6, 2.62], [21, 6, 2.875], [22.8, 4, 2.32]])
    assert table.labels == ["Mazda RX4", "Mazda RX4 Wag", "Datsun 710"]
    assert table.names == ["mpg", "cyl", "wt"]
    keyed = tessel.read_table(cars, decimal=",", key=1, label="none", columns=["mpg", 4])
    assert (keyed.labels, keyed.names, keyed.keys) == (None, ["mpg", "wt"], ["Mazda RX4", "Mazda RX4 Wag",
                                                                              "Datsun 710"])
    # gzip data, told by content, gives the same table.
    packed = tmp_path / "cars.csv.gz"
    packed.write_bytes(gzip.compress(cars.read_bytes()))
    unpacked = tessel.read_table(packed, decimal=",")
    np.testing.assert_array_equal(unpacked.X, table.X)
    assert (unpacked.labels, unpacked.names) == (table.labels, table.names)
    # An ESOM .lrn with its .cls and names; a whitespace table with a weight column.
    lrn = tmp_path / "two.lrn"
    lrn.write_text("% 2\n% 3\n% 9\t1\t1\n% Key\tsepal length\tsepal width\n1\t5.1\t3.5\n2\t7\t3.2\n")
    (tmp_path / "two.cls").write_text("% 2\n% 1\tsetosa\n1\t1\n2\t2\n")
    table = tessel.read_table(lrn)
    assert (table.X.tolist(), table.labels) == ([[5.1, 3.5], [7, 3.2]], ["setosa", "2"])
    assert (table.names, table.keys) == (["sepal length", "sepal width"], ["1", "2"])
    spaced = tmp_path / "spaced.txt"
    spaced.write_text("x y label weight\n1 2 a 0.5\n3 4 b 2\n")
    table = tessel.read_table(spaced, delimiter="whitespace", header=True)
    assert (table.labels, table.weights.tolist()) == (["a", "b"], [0.5, 2.0])
    # SOM_PAK data: "x" is a missing value, which drop-row leaves out.
    sompak = tmp_path / "gaps.dat"
    sompak.write_text("2\n1 2 first\nx 4 gap\n5 6\n")
    table = tessel.read_table(sompak, missing="drop-row")
    assert table.X.tolist() == [[1, 2], [5, 6]]
    assert table.labels == ["first", None] and np.isnan(table.weights[1])
    assert len(table.notes) == 1 and "1 row" in table.notes[0]


def test_read_table_refuses_as_the_tools_do(tmp_path):
    cells = tmp_path / "cells.csv"
    cells.write_text("a,b\n1,2\n3,\n")
    sompak = tmp_path / "gaps.dat"
    sompak.write_text("2\n1 2\nx 4\n")
    values = [
        (dict(missing="mask"), 'missing="mask" is not available yet: give "error" or "drop-row"'),
        (dict(missing="refuse"), 'missing must be "error" or "drop-row", not "refuse"'),
        (dict(skip_lines=-1), 'skip_lines: give a whole number of lines, not "-1"'),
        (dict(delimiter="ab"), 'delimiter: give one character other than a quote or a line end, or "tab"'),
        (dict(decimal=",", delimiter=","), "decimal ,: a comma cannot be both the decimal mark and the delimiter; "
                                           "give delimiter ';' (or tab, or whitespace) with it"),
        (dict(decimal=";"), "decimal: give . or , (the decimal mark of the numbers)"),
        (dict(label=""), "label needs a column"),
        (dict(label=True), "label must be a column name (str) or a column number counted from 1 (int)"),
        (dict(columns=[1.5]), "columns must be a column name (str) or a column number counted from 1 (int), or a "
                              "sequence of them"),
    ]
    for options, message in values:
        with pytest.raises(ValueError) as error:
            tessel.read_table(cells, **options)
        assert not isinstance(error.value, tessel.FileError)
        assert str(error.value) == message
    files = [
        (cells, {}, f'{cells}, line 3, column 2: a missing value (""); a data set has no missing values'),
        (cells, dict(label="c"), f'{cells}: label: no column named "c"'),
        (sompak, {}, f"{sompak}, line 3, column 1"),
        (tmp_path / "none.csv", {}, f"{tmp_path / 'none.csv'}: cannot open the file"),
    ]
    for path, options, message in files:
        with pytest.raises(tessel.FileError) as error:
            tessel.read_table(path, **options)
        assert str(error.value).startswith(message), str(error.value)


def test_read_table_reads_a_pipe(tmp_path):
    # As the tools do: a pipe is copied once and read as a file.
    source = tmp_path / "rows.csv"
    source.write_text("a,b,label\n1,2,x y\n3,4,z\n")
    writer = subprocess.Popen(["cat", str(source)], stdout=subprocess.PIPE)
    try:
        table = tessel.read_table(f"/dev/fd/{writer.stdout.fileno()}")
    finally:
        writer.stdout.close()
        writer.wait()
    assert (table.X.tolist(), table.labels, table.names) == ([[1, 2], [3, 4]], ["x y", "z"], ["a", "b"])


def test_a_column_that_holds_no_numbers_is_named():
    m = tessel.Map(np.zeros((2, 2)), (2,))
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({"length": [1.0, 2.0], "colour": ["red", "green"]})
    structured = np.array([(1.0, "red")], dtype=[("length", "f8"), ("colour", "U5")])
    for X in (frame, structured):
        with pytest.raises(ValueError) as error:
            m.winners(X)
        assert str(error.value) == 'X must be an array of numbers; its column "colour" holds values that are not numbers'
    assert m.winners(pandas.DataFrame({"a": [1.0], "b": [2]})).tolist() == [0]


def test_the_new_names_have_manuals():
    for thing in (tessel.read_table, tessel.escape_label, tessel.unescape_label, tessel.Table):
        assert thing.__doc__ and len(thing.__doc__) > 60, thing
