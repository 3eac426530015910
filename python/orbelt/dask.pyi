from typing import Literal, Optional

import dask.array as da

REACH_PER_PASS: int

def adaptive_median(
    array: da.Array,
    *,
    mask: Literal["square", "cross"] = "square",
    size: int = 3,
    threshold: int = 50,
    passes: int = 1,
    threads: Optional[int] = 1,
) -> da.Array: ...
