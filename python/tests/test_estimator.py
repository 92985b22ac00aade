"""tessel.SOM, the scikit-learn estimator: scikit-learn's own checks, pipelines
and searches, labels of any kind, feature names, and answers equal to the
module's functions."""

import copy
import os
import pickle
import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.base import clone
from sklearn.datasets import load_iris
from sklearn.exceptions import NotFittedError
from sklearn.model_selection import GridSearchCV
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler
from sklearn.utils import estimator_checks

import tessel

DEFAULTS = dict(
    grid=None,
    init="linear",
    training="batch",
    neighbourhood="gaussian",
    radius_start=None,
    radius_end=None,
    epochs=None,
    rate=None,
    rate_decay="inverse",
    topology="rectangular",
    toroidal=False,
    seed=None,
    threads=None,
)

OPTIONS = [
    {},
    dict(grid=(6, 4), topology="hexagonal", toroidal=True, neighbourhood="bubble", radius_start=3, radius_end=0.5),
    dict(grid=(3, 4, 2), init="random", training="online", epochs=7, rate=0.3, rate_decay="linear", seed=5, threads=2),
]


@pytest.fixture(scope="module")
def iris():
    X, y = load_iris(return_X_y=True)
    return X, y


def test_scikit_learns_checks_pass():
    estimator_checks.check_estimator(tessel.SOM())
    # Not run by check_estimator in every scikit-learn: the output container.
    estimator_checks.check_set_output_transform("SOM", tessel.SOM())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # the check itself mixes frames and arrays
        estimator_checks.check_set_output_transform_pandas("SOM", tessel.SOM())


def test_defined_on_first_use_and_missing_without_scikit_learn():
    # A fresh interpreter: importing tessel does not import scikit-learn, and
    # where it cannot be imported tessel still works and SOM says why not.
    script = """
import sys
import tessel
assert "sklearn" not in sys.modules
sys.modules["sklearn"] = None  # what a Python without scikit-learn gives
assert "SOM" not in dir(tessel)
try:
    tessel.SOM
except ImportError as e:
    assert "tessel.SOM needs scikit-learn" in str(e), str(e)
else:
    raise AssertionError("tessel.SOM without scikit-learn")
import numpy as np
assert tessel.train(np.arange(12.0).reshape(6, 2), grid=(2, 2)).units == 4
del sys.modules["sklearn"]
assert "SOM" in dir(tessel) and tessel.SOM.__module__ == "tessel" and tessel.SOM is tessel.SOM
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ)
    assert (run.returncode, run.stderr) == (0, "")


def test_parameters_clone_and_set_params():
    assert tessel.SOM().get_params() == DEFAULTS
    som = tessel.SOM(grid=(5, 5), seed=3)
    assert som.set_params(grid=(8, 6), topology="hexagonal") is som
    assert som.get_params() == dict(DEFAULTS, grid=(8, 6), topology="hexagonal", seed=3)
    som.fit(np.random.default_rng(1).random((40, 3)))
    twin = clone(som)
    assert twin.get_params() == som.get_params() and not hasattr(twin, "map_")


@pytest.mark.parametrize("options", OPTIONS, ids=["defaults", "hexagonal-torus", "random-online-3d"])
def test_answers_are_the_modules(iris, options):
    X, y = iris
    m = tessel.train(X, **options)
    som = tessel.SOM(**options).fit(X)
    np.testing.assert_array_equal(som.map_.weights, m.weights)
    assert (som.map_.grid, som.map_.topology, som.map_.toroidal) == (m.grid, m.topology, m.toroidal)
    assert som.n_features_in_ == 4 and not hasattr(som, "classes_") and not hasattr(som, "feature_names_in_")
    coordinates = som.transform(X)
    assert coordinates.dtype == np.float64
    np.testing.assert_array_equal(coordinates, m.coordinates(X))
    np.testing.assert_array_equal(som.predict(X), m.winners(X))
    np.testing.assert_array_equal(som.fit_predict(X), m.winners(X))
    assert som.score(X) == -m.quantization_error(X)
    np.testing.assert_array_equal(som.fit_transform(X), coordinates)
    assert list(som.get_feature_names_out()) == [f"som{d}" for d in range(len(m.grid))]

    # With y: the module's labelling, the classes standing for their indexes.
    labelled = tessel.SOM(**options).fit(X, y)
    lists = m.build_map(X, [str(c) for c in y])
    assert labelled.unit_labels_ == [[(int(c), w) for c, w in unit] for unit in lists]
    expected = np.array([int(c) for c in m.predict(X, map=lists, empty="nearest")])
    np.testing.assert_array_equal(labelled.predict(X), expected)
    np.testing.assert_array_equal(labelled.fit_predict(X, y), expected)
    assert labelled.score(X, y) == np.mean(expected == y)
    assert labelled.score(X) == -m.quantization_error(X)


NAMES = {
    "str": ["setosa", "versicolor", "virginica"],
    "blanks": ["Iris setosa", "Iris versicolor", "Iris  virginica "],
    "unicode": ["Barberà d'Asti", "Grüner Veltliner", "日本酒"],
    "blank-only": ["", " ", "\t"],
}


@pytest.mark.parametrize(
    "relabel",
    [
        lambda y: y,
        lambda y: 10 * y - 7,
        lambda y: y.astype(np.float64),
        lambda y: np.array(NAMES["str"])[y],
        lambda y: np.array(NAMES["blanks"])[y],
        lambda y: np.array(NAMES["unicode"])[y],
        lambda y: np.array(NAMES["blank-only"], dtype=object)[y],
        lambda y: pd.Series(np.array(NAMES["blanks"])[y], dtype="category"),
    ],
    ids=["int", "negative-int", "float", "str", "blanks", "unicode", "blank-only-object", "pandas-category"],
)
def test_any_classes(iris, relabel):
    X, y = iris
    baseline = tessel.SOM(grid=(6, 5)).fit(X, y).predict(X)
    given = relabel(y)
    som = tessel.SOM(grid=(6, 5)).fit(X, given)
    np.testing.assert_array_equal(som.classes_, np.unique(given))
    # The same units, so the same predictions, whatever the classes are called.
    np.testing.assert_array_equal(som.predict(X), np.asarray(relabel(baseline)))
    assert som.score(X, given) == np.mean(baseline == y)
    assert som.predict(X).dtype == som.classes_.dtype


def test_refused_classes_and_scores(iris):
    X, y = iris
    with pytest.raises(ValueError, match="Unknown label type"):
        tessel.SOM().fit(X, y + 0.5)
    unlabelled = tessel.SOM().fit(X)
    with pytest.raises(ValueError, match="fitted without y"):
        unlabelled.score(X, y)
    with pytest.raises(ValueError, match="without y"):
        unlabelled.score(X, sample_weight=np.ones(len(X)))
    with pytest.raises(NotFittedError):
        tessel.SOM().transform(X)
    # Refitting without y forgets the classes.
    som = tessel.SOM().fit(X, y).fit(X)
    assert not hasattr(som, "classes_") and not hasattr(som, "unit_labels_")
    np.testing.assert_array_equal(som.predict(X), unlabelled.predict(X))


@pytest.mark.parametrize(
    "options, message",
    [(dict(init="pca"), "init"), (dict(grid=(0, 3)), "grid"), (dict(topology="hexagonal", grid=(2, 3, 2)), "hexagonal")],
)
def test_options_refused_with_trains_message(iris, options, message):
    X, _ = iris
    with pytest.raises(ValueError) as fit_error:
        tessel.SOM(**options).fit(X)
    with pytest.raises(ValueError) as train_error:
        tessel.train(X, **options)
    assert str(fit_error.value) == str(train_error.value) and message in str(fit_error.value)


def test_empty_units_predict_the_nearest_labelled_unit():
    # Six rows on 48 units: most units win nothing, yet every row gets a class.
    rng = np.random.default_rng(3)
    X = rng.random((6, 2))
    y = np.array(["a", "b", "a", "c", "b", "a"])
    som = tessel.SOM(grid=(8, 6)).fit(X, y)
    assert sum(1 for unit in som.unit_labels_ if not unit) >= 40
    Y = rng.random((200, 2)) * 3 - 1
    lists = som.map_.build_map(X, [str(list(som.classes_).index(c)) for c in y])
    expected = som.classes_[[int(t) for t in som.map_.predict(Y, map=lists, empty="nearest")]]
    np.testing.assert_array_equal(som.predict(Y), expected)
    assert set(som.predict(Y)) <= set(y)


def test_data_frames_keep_feature_names(iris):
    X, y = iris
    names = ["sepal length", "sepal width", "petal length", "petal width"]
    frame = pd.DataFrame(X, columns=names)
    som = tessel.SOM().fit(frame, pd.Series(y))
    assert list(som.feature_names_in_) == names
    np.testing.assert_array_equal(som.predict(frame), tessel.SOM().fit(X, y).predict(X))
    with pytest.raises(ValueError, match="feature names should match"):
        som.predict(frame[names[::-1]])
    with pytest.raises(ValueError, match="feature names should match"):
        som.transform(frame.rename(columns={"petal width": "width"}))
    with pytest.warns(UserWarning, match="does not have valid feature names"):
        som.transform(X)
    with pytest.raises(ValueError, match="could not convert string to float"):
        tessel.SOM().fit(frame.assign(kind=["iris"] * len(frame)))
    som.set_output(transform="pandas")
    assert list(som.transform(frame).columns) == ["som0", "som1"]


def test_pipeline_in_grid_search(iris):
    X, y = iris
    pipeline = make_pipeline(StandardScaler(), tessel.SOM())
    grids = [(5, 5), (8, 6)]
    # Without y the score is minus the quantization error: the larger grid
    # quantizes the held-out rows better.
    search = GridSearchCV(pipeline, {"som__grid": grids}, cv=3).fit(X)
    assert search.best_params_ == {"som__grid": (8, 6)}
    assert np.all(search.cv_results_["mean_test_score"] < 0)
    scaled = StandardScaler().fit_transform(X)
    assert search.score(X) == -tessel.train(scaled, grid=(8, 6)).quantization_error(scaled)
    # With y, the accuracy.
    search = GridSearchCV(pipeline, {"som__grid": grids}, cv=3).fit(X, y)
    assert search.best_params_["som__grid"] in grids
    assert search.best_score_ > 0.85
    assert set(search.predict(X)) <= {0, 1, 2} and search.score(X, y) > 0.9


@pytest.mark.parametrize("copier", [lambda s: pickle.loads(pickle.dumps(s)), copy.deepcopy], ids=["pickle", "deepcopy"])
def test_pickle_and_deepcopy(iris, copier):
    X, y = iris
    names = ["a", "b", "c", "d"]
    som = tessel.SOM(grid=(6, 4), topology="hexagonal", toroidal=True).fit(pd.DataFrame(X, columns=names), y)
    twin = copier(som)
    assert twin.get_params() == som.get_params()
    np.testing.assert_array_equal(twin.map_.weights, som.map_.weights)
    assert (twin.map_.grid, twin.map_.topology, twin.map_.toroidal) == (som.map_.grid, "hexagonal", True)
    assert list(twin.feature_names_in_) == names and twin.unit_labels_ == som.unit_labels_
    frame = pd.DataFrame(X, columns=names)
    np.testing.assert_array_equal(twin.predict(frame), som.predict(frame))
    np.testing.assert_array_equal(twin.transform(frame), som.transform(frame))
    assert som.map_ is not twin.map_ and hasattr(som.map_, "winners")  # the original keeps its own map
