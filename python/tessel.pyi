"""Exact self-organizing maps on numpy arrays (type stubs of the tessel module)."""

import os
from typing import Callable, Hashable, List, Literal, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

_Path = Union[str, os.PathLike]
_Rows = npt.ArrayLike
# A label is any hashable value; the files and every reader hold its text:
# a str as it is, a numpy scalar's str(.item()), anything else's str().
_Label = Union[Hashable, Tuple[Hashable, float]]
_RowLabels = Union[None, Hashable, Sequence[_Label]]
_UnitLabels = List[Tuple[str, float]]
_MapLabels = Union[_Path, Sequence[_RowLabels]]

__version__: str

class FileError(OSError):
    """A file that cannot be read or written; the message names the file and line."""

class Classified(NamedTuple):
    """Map.classify's answer, one entry per row of X."""

    units: npt.NDArray[np.intp]
    """The winning unit of every row (as Map.winners finds it)."""
    coordinates: npt.NDArray[np.intp]
    """Its grid coordinates: an array (rows, grid dimensions)."""
    distances: npt.NDArray[np.float64]
    """The Euclidean distance from the row to its unit's weight vector."""

class ClassifiedWithSecond(NamedTuple):
    """Map.classify's answer with second=True: Classified's three arrays and the second unit."""

    units: npt.NDArray[np.intp]
    coordinates: npt.NDArray[np.intp]
    distances: npt.NDArray[np.float64]
    second_units: npt.NDArray[np.intp]
    """The nearest unit other than the winner (the lower of equally near ones), -1 where there is none."""
    second_distances: npt.NDArray[np.float64]
    """Its Euclidean distance to the row, NaN where there is no second unit."""
    neighbours: npt.NDArray[np.bool_]
    """Whether the winner and the second unit are neighbours on the grid, in the map's topology."""

class Map:
    """A trained self-organizing map: units on a grid, each with a weight vector."""

    def __init__(
        self, weights: _Rows, grid: Sequence[int], topology: str = "rectangular", toroidal: bool = False
    ) -> None: ...
    @staticmethod
    def load(path: _Path) -> Map: ...
    def save(self, path: _Path) -> None: ...
    @property
    def weights(self) -> npt.NDArray[np.float64]: ...
    @property
    def grid(self) -> Tuple[int, ...]: ...
    @property
    def topology(self) -> str: ...
    @property
    def toroidal(self) -> bool: ...
    @property
    def inputs(self) -> int: ...
    @property
    def units(self) -> int: ...
    def winners(self, X: _Rows, threads: Optional[int] = None) -> npt.NDArray[np.intp]: ...
    def coordinates(self, X: _Rows) -> npt.NDArray[np.intp]: ...
    def quantize(self, X: _Rows) -> npt.NDArray[np.float64]: ...
    def quantization_error(self, X: _Rows, threads: Optional[int] = None) -> float: ...
    def topographic_error(self, X: _Rows, threads: Optional[int] = None) -> float: ...
    def umatrix(self) -> npt.NDArray[np.float64]: ...
    def hits(self, X: _Rows) -> npt.NDArray[np.intp]: ...
    def build_map(
        self, X: _Rows, labels: Sequence[_RowLabels], weights: Optional[npt.ArrayLike] = None
    ) -> List[_UnitLabels]: ...
    def save_map(
        self, path: _Path, X: _Rows, labels: Sequence[_RowLabels], weights: Optional[npt.ArrayLike] = None
    ) -> None: ...
    @overload
    def classify(
        self, X: _Rows, second: Literal[False] = False, threads: Optional[int] = None
    ) -> Classified: ...
    @overload
    def classify(self, X: _Rows, second: Literal[True], threads: Optional[int] = None) -> ClassifiedWithSecond: ...
    def classify(
        self, X: _Rows, second: bool = False, threads: Optional[int] = None
    ) -> Union[Classified, ClassifiedWithSecond]:
        """Every row's winning unit, its grid coordinates and its Euclidean distance, as arrays.

        Returns Classified(units, coordinates, distances); with second=True
        ClassifiedWithSecond, adding second_units, second_distances and
        neighbours. These are the columns TesselClassify writes (with
        --second) for the same map and rows. The distance is the square root
        of the very sum the winner search compares; of two equally near units
        the lower index wins and the other is second. A map of one unit has
        no second: -1 and NaN. `threads` changes the speed, never the result.

        Raises ValueError as winners does.
        """
    @overload
    def predict(
        self,
        X: _Rows,
        map: _MapLabels,
        empty: str = "none",
        threads: Optional[int] = None,
        return_share: Literal[False] = False,
    ) -> List[Optional[str]]: ...
    @overload
    def predict(
        self, X: _Rows, map: _MapLabels, empty: str = "none", threads: Optional[int] = None, *, return_share: Literal[True]
    ) -> Tuple[List[Optional[str]], npt.NDArray[np.float64]]: ...
    def predict(
        self,
        X: _Rows,
        map: _MapLabels,
        empty: str = "none",
        threads: Optional[int] = None,
        return_share: bool = False,
    ) -> Union[List[Optional[str]], Tuple[List[Optional[str]], npt.NDArray[np.float64]]]:
        """The label the map predicts for every row: a list of str, None where nothing is predicted.

        A row predicts the label of its winning unit's list with the largest
        weight (the first in the list on ties), as TesselClassify --map does.
        `map` is the path of a map file Tessel (or Map.save_map) wrote for this
        map, or per unit in unit order its labels as build_map returns them.
        A unit whose labels weigh nothing is empty: with empty="none" it
        predicts nothing, with empty="nearest" what the nearest unit on the
        grid that is not empty predicts (the lowest unit index on ties).

        return_share=True returns (labels, shares): each predicted label's
        share of the summed weight of its unit's labels, NaN where nothing is
        predicted.

        Raises ValueError as winners does, for lists that are not one per
        unit or hold labels a map file cannot hold, and for another `empty`;
        tessel.FileError naming the file (and line) for a map file that
        cannot be read or was written for another map.
        """
    def cluster(self, k: Optional[int] = None) -> npt.NDArray[np.intp]:
        """Each unit's cluster, in unit order, numbered 0 .. K-1 by the clusters' lowest units.

        Ward's agglomerative clustering of the weight vectors in which only
        clusters that touch on the grid (in the map's topology) merge, equal
        costs going to the lowest units, cut at k clusters; without k, the K
        from 2 to sqrt(units) of the lowest Davies-Bouldin index (the smaller
        on equal indexes; 1 for fewer than four units). TesselCluster writes
        the same clusters. m.cluster()[m.winners(X)] is every row's cluster.

        Raises ValueError for a k no cut gives (below 1 or above the units).
        """
    def plot(
        self,
        kind: Union[None, str, Sequence[str]] = None,
        X: Optional[_Rows] = None,
        labels: Optional[Sequence[_RowLabels]] = None,
        map: Optional[_MapLabels] = None,
        title: Optional[str] = None,
        clusters: Union[None, _Path, npt.ArrayLike] = None,
        umatrix: Literal["units", "full"] = "units",
        names: Optional[Sequence[str]] = None,
        weights: Optional[npt.ArrayLike] = None,
    ) -> Picture:
        """The picture TesselPlot draws of this map for the same inputs, byte for byte.

        kind as --kind ("umatrix", "hits", "labels", "planes", "clusters",
        "all"; a comma-separated str or a list; None: the U-matrix, with the
        labels over it when known); X (rows) and labels as --data (a
        DataFrame's column names name the planes, or give names); map (a map
        file or build_map's lists) as --map; clusters (a cluster file or a
        cluster per unit, as cluster() returns) as --clusters; title as
        --title; umatrix as --umatrix. TesselPlot reads a map's file, whose
        weights keep 15 digits: a map loaded from a file draws its bytes.

        Raises ValueError for inputs and kinds TesselPlot refuses,
        tessel.FileError for files that cannot be read or are not this map's.
        """
    def _repr_svg_(self) -> str:
        """The U-matrix picture (plot()'s), for a notebook."""
    # Pickling and copying (copy.copy, copy.deepcopy, pickle protocols 2 to
    # 5, multiprocessing, joblib): the copy has the same weights exactly, the
    # same winners and saves to the same file byte for byte.
    def __getstate__(self) -> Tuple[int, bytes, npt.NDArray[np.float64], Optional[str]]:
        """(1, network file bytes as save writes them, weights (units, inputs), trained_with)."""
    def __setstate__(self, state: Tuple[int, bytes, npt.ArrayLike, Optional[str]]) -> None:
        """Raises ValueError for a state of another format or not a map's."""

class Picture:
    """A picture Map.plot drew: str(picture) and .svg are the SVG text, .html the page."""
    @property
    def svg(self) -> str: ...
    @property
    def html(self) -> str:
        """The self-contained HTML page, a tooltip per unit, as TesselPlot writes OUTPUT.html."""
    def save(self, path: _Path) -> None:
        """Writes .svg, .svgz (gzip) or .html as TesselPlot writes OUTPUT of that name.

        Raises ValueError for another name, tessel.FileError when the file
        cannot be written; the file is replaced only once complete.
        """
    def _repr_svg_(self) -> str: ...

def train(
    X: _Rows,
    grid: Optional[Sequence[int]] = None,
    init: str = "linear",
    training: str = "batch",
    neighbourhood: str = "gaussian",
    radius_start: Optional[float] = None,
    radius_end: Optional[float] = None,
    epochs: Optional[int] = None,
    rate: Optional[float] = None,
    rate_decay: str = "inverse",
    threads: Optional[int] = None,
    topology: str = "rectangular",
    toroidal: bool = False,
    seed: Optional[int] = None,
    progress: Optional[Callable[[int, int], object]] = None,
) -> Map: ...
def read_dataset(path: _Path) -> Tuple[npt.NDArray[np.float64], Optional[List[_UnitLabels]]]: ...
def write_dataset(path: _Path, X: _Rows, labels: Optional[Sequence[_RowLabels]] = None) -> None: ...

# ---- Labels of any kind, and tables with the tools' table options.

class Table(NamedTuple):
    """read_table's answer."""

    X: npt.NDArray[np.float64]
    """The inputs: an array (rows, inputs)."""
    labels: Optional[List[Optional[str]]]
    """Per row its label's text, unescaped (a data set row's first label), None where the row has none;
    None where the table has no labels."""
    weights: Optional[npt.NDArray[np.float64]]
    """Per row its label's weight (1 where the file gives none), NaN where the row has no label; None with labels None."""
    names: Optional[List[str]]
    """The input columns' names from a CSV header or an ESOM .lrn names line, else None."""
    keys: Optional[List[str]]
    """Per row its key as the file gives it, where rows have keys (a key column, an ESOM .lrn), else None."""
    notes: List[str]
    """What the tools would print as notes: columns left out of the inputs, rows dropped."""

def read_table(
    path: _Path,
    header: Optional[bool] = None,
    columns: Union[None, str, int, Sequence[Union[str, int]]] = None,
    label: Union[None, str, int] = None,
    weight: Union[None, str, int] = None,
    delimiter: Optional[str] = None,
    missing: Literal["error", "drop-row"] = "error",
    decimal: Optional[str] = None,
    skip_lines: Union[int, str] = 0,
    key: Union[None, str, int] = None,
) -> Table:
    """The rows of a table file (data set, CSV, SOM_PAK data, ESOM .lrn; gzip and pipes too) as TesselTrain reads
    them with the same options: --header/--no-header, --columns, --label, --weight, --delimiter, --missing,
    --decimal, --skip-lines and --key. Column numbers count from 1, as the tools' do. missing="mask" is refused
    (not available yet).

    Raises ValueError for an option the tools refuse, with their message naming the keyword, and
    tessel.FileError naming the file, line and column of a fault in it.
    """

def escape_label(text: str) -> str:
    """The word Tessel's files hold for a label text: bytes a label word cannot hold, and "%", as "%XX"
    ("Barolo wine" -> "Barolo%20wine", "50%" -> "50%25", "Barberà" -> "Barber%C3%A0"; "setosa" stays)."""

def unescape_label(word: str) -> str:
    """The text of a label word: every "%" and two hex digits becomes that byte; any other "%" stays."""

from typing import Any, Dict  # kept beside SOM, its only user

class SOM:
    """A self-organizing map, trained as TesselTrain trains it, as a scikit-learn estimator.

    A scikit-learn classifier and transformer (BaseEstimator, ClassifierMixin,
    TransformerMixin): get_params, set_params, clone, Pipeline and
    GridSearchCV work with it, and it passes check_estimator. It needs
    scikit-learn, imported the first time tessel.SOM is looked up; where
    scikit-learn cannot be imported, that lookup raises ImportError and the
    rest of the module works.

    The parameters are tessel.train's training options with its defaults
    (None: chosen from the data as TesselTrain chooses it); threads changes
    the speed, never the result. Fitted attributes: map_ (the trained
    tessel.Map), n_features_in_, feature_names_in_ (from a DataFrame whose
    column names are all texts; X given later must then have the same columns
    in the same order), and, when fitted with y, classes_ (np.unique(y), of
    any kind np.unique sorts) and unit_labels_ (per unit, the (class, count)
    pairs of the training rows it won).
    """

    grid: Optional[Sequence[int]]
    init: str
    training: str
    neighbourhood: str
    radius_start: Optional[float]
    radius_end: Optional[float]
    epochs: Optional[int]
    rate: Optional[float]
    rate_decay: str
    topology: str
    toroidal: bool
    seed: Optional[int]
    threads: Optional[int]
    map_: Map
    n_features_in_: int
    feature_names_in_: npt.NDArray[np.object_]
    classes_: npt.NDArray[Any]
    unit_labels_: List[List[Tuple[Any, float]]]
    def __init__(
        self,
        grid: Optional[Sequence[int]] = None,
        init: str = "linear",
        training: str = "batch",
        neighbourhood: str = "gaussian",
        radius_start: Optional[float] = None,
        radius_end: Optional[float] = None,
        epochs: Optional[int] = None,
        rate: Optional[float] = None,
        rate_decay: str = "inverse",
        topology: str = "rectangular",
        toroidal: bool = False,
        seed: Optional[int] = None,
        threads: Optional[int] = None,
    ) -> None: ...
    def fit(self, X: _Rows, y: Optional[npt.ArrayLike] = None) -> "SOM":
        """Trains the map on X with tessel.train and, with y (classes, one per row), labels its units.

        A continuous y raises ValueError (check_classification_targets), and
        so do options TesselTrain refuses, with its message. Returns self.
        """
    def transform(self, X: _Rows) -> npt.NDArray[np.float64]:
        """The grid coordinates of every row's winning unit (map_.coordinates), as float64 (rows, grid dimensions)."""
    def fit_transform(self, X: _Rows, y: Optional[npt.ArrayLike] = None) -> npt.NDArray[np.float64]: ...
    def predict(self, X: _Rows) -> npt.NDArray[Any]:
        """Fitted with y, every row's class (a value of classes_); without, its winning unit (map_.winners).

        The class is the one that won the row's unit most often in fit (the
        first to win it on equal counts); a unit that won no training row
        gives the class of the nearest unit on the grid that won one, as
        map_.predict(X, map=..., empty="nearest") does.
        """
    def fit_predict(self, X: _Rows, y: Optional[npt.ArrayLike] = None) -> npt.NDArray[Any]:
        """fit(X, y), then predict(X)."""
    def score(self, X: _Rows, y: Optional[npt.ArrayLike] = None, sample_weight: Optional[npt.ArrayLike] = None) -> float:
        """With y, the accuracy of predict(X) (needs a fit with y); without, minus map_.quantization_error(X)."""
    def get_feature_names_out(self, input_features: Optional[Sequence[str]] = None) -> npt.NDArray[np.object_]:
        """The names of transform's columns: "som0", "som1", ..., one per grid dimension."""
    def get_params(self, deep: bool = True) -> Dict[str, Any]: ...
    def set_params(self, **params: Any) -> "SOM": ...
