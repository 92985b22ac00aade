"""train(seed=N) is TesselTrain --seed N; __version__ is what the tools print."""

import subprocess

import pytest

import tessel
from conftest import IRIS_DATA, run_train, tool


def test_version_is_the_tools_version():
    said = subprocess.run([tool("TESSEL_TRAIN_EXE"), "--version"], capture_output=True, text=True).stdout
    assert said == "TesselTrain (Tessel) %s\n" % tessel.__version__


@pytest.mark.parametrize("keywords, options", [
    (dict(init="random", grid=(6, 4), epochs=4), ["--init", "random", "--grid", "6x4", "--epochs", "4"]),
    (dict(training="online", grid=(6, 4), epochs=2), ["--training", "online", "--grid", "6x4", "--epochs", "2"]),
], ids=["random-start", "online-order"])
def test_each_seed_gives_its_own_map_and_tesseltrains(tmp_path, keywords, options):
    X, _ = tessel.read_dataset(IRIS_DATA)

    def saved(name, **more):
        path = tmp_path / name
        tessel.train(X, **keywords, **more).save(path)
        return path.read_bytes()

    seeded = saved("7.wts", seed=7)
    assert seeded == saved("7-again.wts", seed=7)
    assert seeded != saved("8.wts", seed=8)
    assert seeded != saved("none.wts")
    run_train([*options, "--seed", "7", IRIS_DATA, tmp_path / "tool.wts"])
    assert (tmp_path / "tool.wts").read_bytes() == seeded


@pytest.mark.parametrize("seed", [-1, 2**32])
def test_a_seed_out_of_range_is_refused(seed):
    X, _ = tessel.read_dataset(IRIS_DATA)
    with pytest.raises(ValueError) as error:
        tessel.train(X, init="random", seed=seed)
    assert str(error.value) == "seed: '%d' is not a whole number from 0 to 4294967295" % seed
