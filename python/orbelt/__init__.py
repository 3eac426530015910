# SPDX-License-Identifier: GPL-3.0-or-later
"""Adaptive median filtering of 8-bit images, for numpy arrays.

The same engine as the orbelt-filter command-line tool: every pixel becomes
the median of the non-zero values of a square or cross window whose size is
chosen per pixel, wide where the image is flat and narrow at edges and
detail.

    >>> import orbelt
    >>> indices, palette = orbelt.read_bmp("noisy.bmp")
    >>> clean = orbelt.adaptive_median(indices, size=3, threshold=50)
    >>> orbelt.write_bmp("clean.bmp", clean, palette)

``orbelt.dask.adaptive_median`` filters a Dask array of any size, tile by
tile, with exactly the result of one call on the whole image.
"""

from . import _orbelt
from ._orbelt import __version__

__all__ = ["__version__", "adaptive_median", "read_bmp", "write_bmp"]

# The functions are Python functions around the extension's, so that they
# show their signatures and can be sent to other processes (Dask workers)
# by name.

_DEFAULTS = _orbelt.DEFAULTS


def adaptive_median(
    image,
    *,
    mask=_DEFAULTS["mask"],
    size=_DEFAULTS["size"],
    threshold=_DEFAULTS["threshold"],
    passes=_DEFAULTS["passes"],
    threads=None,
):
    return _orbelt.adaptive_median(image, mask=mask, size=size, threshold=threshold, passes=passes, threads=threads)


def read_bmp(path):
    return _orbelt.read_bmp(path)


def write_bmp(path, indices, palette, *, indexed=False):
    _orbelt.write_bmp(path, indices, palette, indexed=indexed)


for _function in (adaptive_median, read_bmp, write_bmp):
    _function.__doc__ = getattr(_orbelt, _function.__name__).__doc__
del _function
