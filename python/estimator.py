"""tessel.SOM: a self-organizing map as a scikit-learn estimator.

This file is built into the module tessel as text and run, in a namespace of
its own whose __name__ is "tessel", the first time tessel.SOM is looked up:
importing scikit-learn takes about a third of a second, which a user of the
map functions alone should not pay, and tessel must import where scikit-learn
is missing (looking up tessel.SOM then raises ImportError saying so). Only
SOM itself goes into the module's namespace.
"""

try:
    from sklearn.base import BaseEstimator, ClassifierMixin, ClassNamePrefixFeaturesOutMixin, TransformerMixin
    from sklearn.metrics import accuracy_score
    from sklearn.utils.multiclass import check_classification_targets
    from sklearn.utils.validation import check_is_fitted
except ImportError as error:
    raise ImportError(
        f"tessel.SOM needs scikit-learn, which this Python cannot import ({error}); "
        "the rest of tessel works without it",
        name="sklearn",
    ) from error

import numpy as np

import tessel

# A Map that cannot pickle itself travels as what rebuilds it exactly: its
# weights, grid and topology (the winners and every answer depend on nothing
# else).
_MAP_PICKLES = any(name in vars(tessel.Map) for name in ("__getstate__", "__reduce__", "__reduce_ex__"))
_PORTABLE_MAP = "tessel.Map"


class SOM(ClassNamePrefixFeaturesOutMixin, ClassifierMixin, TransformerMixin, BaseEstimator):
    """A self-organizing map, trained as TesselTrain trains it, as a scikit-learn estimator.

    fit(X) trains a map on the rows of X with tessel.train; fit(X, y) also
    labels its units with the classes of y, so that predict gives every row
    the class of its winning unit. It works in a Pipeline (after a
    StandardScaler, say), in GridSearchCV and with clone, and passes
    scikit-learn's check_estimator.

    Parameters
    ----------
    grid, init, training, neighbourhood, radius_start, radius_end, epochs, rate,
    rate_decay, topology, toroidal, seed
        The training options of tessel.train, with its defaults: left as None,
        an option is chosen from the data as TesselTrain chooses it. An option
        TesselTrain refuses raises ValueError from fit, with its message.
    threads : int or None
        The threads that training and the winner search use (default: the
        CPUs this process may use, at most TESSEL_THREADS); the results do not
        depend on it.

    Attributes
    ----------
    map_ : tessel.Map
        The trained map.
    n_features_in_ : int
        The number of inputs (columns of X) seen in fit.
    feature_names_in_ : ndarray of str
        The column names of X, when X was a DataFrame whose column names are
        all texts. X given to predict, transform or score must then have the
        same columns in the same order (ValueError otherwise); X without names
        is taken with a warning, as scikit-learn's estimators take it.
    classes_ : ndarray
        Only when fitted with y: the distinct values of y, sorted
        (np.unique(y)). Any values np.unique sorts will do: integers, texts
        with blanks or of any script, and so on.
    unit_labels_ : list
        Only when fitted with y: per unit, in unit order, the (class, count)
        pairs of the training rows it won, the classes in the order they first
        won it (Map.build_map's lists, with classes_ values for labels). A unit
        that won no row has an empty list.

    Notes
    -----
    The estimator is deterministic: the same rows and options give the same
    map, bit for bit, whatever `threads`; `seed` picks another random
    initialisation (init="random") or row order (training="online").

    A SOM pickles and copies with its map; its map pickles as its weights,
    grid and topology where tessel.Map cannot pickle itself.
    """

    def __init__(
        self,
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
    ):
        self.grid = grid
        self.init = init
        self.training = training
        self.neighbourhood = neighbourhood
        self.radius_start = radius_start
        self.radius_end = radius_end
        self.epochs = epochs
        self.rate = rate
        self.rate_decay = rate_decay
        self.topology = topology
        self.toroidal = toroidal
        self.seed = seed
        self.threads = threads

    def fit(self, X, y=None):
        """Trains the map on the rows of X (rows, inputs) and, with y, labels its units.

        y, one class per row, labels every unit with the classes of the rows
        it wins; it must hold classes (check_classification_targets): a
        continuous y raises ValueError. X and y are checked and converted to
        float64 as scikit-learn's estimators check them. Returns self.
        """
        if y is None:
            X = self._validate_data(X, dtype=np.float64)
        else:
            X, y = self._validate_data(X, y, dtype=np.float64)
            check_classification_targets(y)
        trained = tessel.train(
            X,
            grid=self.grid,
            init=self.init,
            training=self.training,
            neighbourhood=self.neighbourhood,
            radius_start=self.radius_start,
            radius_end=self.radius_end,
            epochs=self.epochs,
            rate=self.rate,
            rate_decay=self.rate_decay,
            threads=self.threads,
            topology=self.topology,
            toroidal=self.toroidal,
            seed=self.seed,
        )
        for name in ("classes_", "unit_labels_", "_unit_lists"):
            self.__dict__.pop(name, None)  # left from an earlier fit with y
        if y is not None:
            # The map's labels are the texts of the class indexes, which a map
            # file holds whatever the classes are; predict maps them back.
            classes, index = np.unique(y, return_inverse=True)
            texts = [str(i) for i in range(len(classes))]
            lists = trained.build_map(X, [texts[i] for i in index])
            self.classes_ = classes
            self.unit_labels_ = [[(classes[int(text)], weight) for text, weight in unit] for unit in lists]
            self._unit_lists = lists
        self.map_ = trained
        self._n_features_out = len(trained.grid)
        return self

    def transform(self, X):
        """The grid coordinates of every row's winning unit: a float64 array (rows, grid dimensions).

        The same numbers as map_.coordinates(X). Raises ValueError for X
        that scikit-learn's checks refuse (other inputs or feature names than
        in fit, values not finite), NotFittedError before fit.
        """
        X = self._checked(X)
        return self.map_.coordinates(X).astype(np.float64)

    def predict(self, X):
        """Fitted with y, every row's class; fitted without, every row's winning unit.

        The class is a value of classes_: the one that won the row's unit
        most often in fit (of equal counts, the one that won it first), as
        map_.predict predicts it; a unit that won no training row gives the
        class of the nearest unit on the grid that won one (empty="nearest"),
        so every row gets a class. Without y, the unit indexes of
        map_.winners(X). Raises as transform does.
        """
        X = self._checked(X)
        if not hasattr(self, "classes_"):
            return self.map_.winners(X, threads=self.threads)
        texts = self.map_.predict(X, map=self._unit_lists, empty="nearest", threads=self.threads)
        return self.classes_[np.fromiter(map(int, texts), dtype=np.intp, count=len(texts))]

    def fit_predict(self, X, y=None):
        """fit(X, y), then predict(X): the training rows' classes (with y) or winning units."""
        return self.fit(X, y).predict(X)

    def score(self, X, y=None, sample_weight=None):
        """With y, the accuracy of predict(X) against y; without, minus map_.quantization_error(X).

        Greater is better either way, as GridSearchCV wants. y needs an
        estimator fitted with y (ValueError otherwise); sample_weight weighs
        the rows of the accuracy and needs y.
        """
        if y is None:
            if sample_weight is not None:
                raise ValueError("score: sample_weight weighs the accuracy against y; without y there is none")
            return -self.map_.quantization_error(self._checked(X), threads=self.threads)
        check_is_fitted(self)
        if not hasattr(self, "classes_"):
            raise ValueError(
                "score(X, y): this SOM was fitted without y, so it predicts units, not classes; "
                "fit it with y, or call score(X) for minus the quantization error"
            )
        return accuracy_score(y, self.predict(X), sample_weight=sample_weight)

    def _checked(self, X):
        check_is_fitted(self)
        return self._validate_data(X, dtype=np.float64, reset=False)

    def _more_tags(self):
        # A classifier when fitted with y, a map of the rows without: y is optional.
        return {"requires_y": False}

    def __getstate__(self):
        state = dict(super().__getstate__())  # a copy: Python 3.11's object.__getstate__ hands out __dict__ itself
        trained = state.get("map_")
        if trained is not None and not _MAP_PICKLES:
            state["map_"] = (_PORTABLE_MAP, trained.weights, tuple(trained.grid), trained.topology, trained.toroidal)
        return state

    def __setstate__(self, state):
        trained = state.get("map_")
        if isinstance(trained, tuple) and trained[:1] == (_PORTABLE_MAP,):
            _, weights, grid, topology, toroidal = trained
            state = dict(state, map_=tessel.Map(weights, list(grid), topology=topology, toroidal=toroidal))
        super().__setstate__(state)
