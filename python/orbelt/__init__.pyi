import os
from typing import Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

def adaptive_median(
    image: npt.NDArray[np.uint8],
    *,
    mask: Literal["square", "cross"] = "square",
    size: int = 3,
    threshold: int = 50,
    passes: int = 1,
    threads: Optional[int] = None,
) -> npt.NDArray[np.uint8]: ...
def read_bmp(path: _Path) -> Tuple[npt.NDArray[np.uint8], npt.NDArray[np.uint8]]: ...
def write_bmp(
    path: _Path,
    indices: npt.NDArray[np.uint8],
    palette: npt.ArrayLike,
    *,
    indexed: bool = False,
) -> None: ...
