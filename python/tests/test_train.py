"""tessel.train gives TesselTrain's network file byte for byte."""

import numpy as np
import pytest

import tessel
from conftest import IRIS_DATA, run_train


@pytest.mark.parametrize(
    "options, keywords",
    [
        ([], {}),
        (["--grid", "5x4x2", "--epochs", "7", "--neighbourhood", "bubble", "--radius-start", "2.5"],
         dict(grid=(5, 4, 2), epochs=7, neighbourhood="bubble", radius_start=2.5)),
        (["--grid", "6x5", "--init", "random", "--epochs", "12", "--threads", "1"],
         dict(grid=[6, 5], init="random", epochs=12, threads=1)),
        (["--grid", "7x3", "--training", "online", "--epochs", "4", "--rate", "0.3", "--rate-decay", "linear",
          "--radius-end", "0.5"],
         dict(grid=(7, 3), training="online", epochs=4, rate=0.3, rate_decay="linear", radius_end=0.5)),
        (["--topology", "hexagonal"], dict(topology="hexagonal")),
        (["--topology", "hexagonal", "--toroidal", "--grid", "8x5", "--epochs", "6", "--training", "online"],
         dict(topology="hexagonal", toroidal=True, grid=(8, 5), epochs=6, training="online")),
        (["--toroidal", "--grid", "5x4x3", "--neighbourhood", "bubble", "--epochs", "5"],
         dict(toroidal=True, grid=(5, 4, 3), neighbourhood="bubble", epochs=5)),
    ],
    ids=["defaults", "three-dimensional-bubble", "random-start", "online", "hexagonal", "hexagonal-torus-online",
         "rectangular-torus"],
)
def test_train_writes_tesseltrains_file(tmp_path, options, keywords):
    theirs, ours = tmp_path / "theirs.wts", tmp_path / "ours.wts"
    printed = run_train([*options, IRIS_DATA, theirs])
    X, _ = tessel.read_dataset(IRIS_DATA)
    m = tessel.train(X, **keywords)
    m.save(ours)
    assert ours.read_bytes() == theirs.read_bytes()
    # The measures TesselTrain prints, in its own format.
    lines = printed.splitlines()
    assert lines[1] == "quantization error: %g" % m.quantization_error(X)
    assert lines[2] == "topographic error: %g" % m.topographic_error(X)
    # A second call draws the same random numbers again.
    tessel.train(X, **keywords).save(ours)
    assert ours.read_bytes() == theirs.read_bytes()


def test_train_refuses_what_tesseltrain_refuses():
    X = np.arange(20.0).reshape(10, 2)
    cases = [
        (dict(epochs=0), "epochs: '0' is not a whole number from 1 to 1000000"),
        (dict(init="pca"), "init: 'pca' is not one of linear, random"),
        (dict(rate=0.5), 'rate applies to online training only (training="online")'),
        (dict(grid=(0, 3)), "grid: '0x3': every size must be at least 1"),
        (dict(radius_start=1.0, radius_end=2.0), "radius_end 2 is above radius_start 1; the radius shrinks"),
        (dict(grid=(5000, 5000)), "grid: '5000x5000' has more than 1000000 units"),
        (dict(threads=0), "threads: '0' is not a whole number from 1 to 1024"),
        (dict(topology="hex"), "topology: 'hex' is not one of rectangular, hexagonal"),
        (dict(topology="hexagonal", grid=(3, 3, 3)),
         "topology=\"hexagonal\" cannot lie on grid '3x3x3': a hexagonal grid has two dimensions, not 3"),
        (dict(topology="hexagonal", toroidal=True, grid=(5, 4)),
         "toroidal with topology=\"hexagonal\" cannot lie on grid '5x4': a hexagonal torus needs an even number "
         "of rows, so that the rows meet across the wrap as they do inside, not 5"),
    ]
    for keywords, message in cases:
        with pytest.raises(ValueError) as error:
            tessel.train(X, **keywords)
        assert str(error.value) == message, keywords
    with pytest.raises(ValueError, match=r"^X\[3\] holds a value that is not a finite number$"):
        tessel.train(np.where(np.arange(20.0).reshape(10, 2) == 7, np.inf, X))
    with pytest.raises(ValueError, match="^X must hold at least one row and one column$"):
        tessel.train(np.zeros((0, 2)))
    with pytest.raises(ValueError, match="^a 1000x1000 map of 20 inputs has more than 16777216 weights; choose a smaller grid$"):
        tessel.train(np.arange(200.0).reshape(10, 20), grid=(1000, 1000))
    with pytest.raises(ValueError, match="lie too far apart"):
        tessel.train(np.array([[-1e15], [1e15]]))
