"""Exact self-organizing maps on numpy arrays (type stubs of the tessel module)."""

import os
from typing import List, Literal, NamedTuple, Optional, Sequence, Tuple, Union, overload
from typing import Callable

import numpy as np
import numpy.typing as npt

_Path = Union[str, os.PathLike]
_Rows = npt.ArrayLike
_Label = Union[str, Tuple[str, float]]
_RowLabels = Union[None, str, Sequence[_Label]]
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
