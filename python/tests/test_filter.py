# SPDX-License-Identifier: GPL-3.0-or-later
"""orbelt.adaptive_median against orbelt-filter, over shapes, settings and
memory layouts, and its errors."""

import threading

import numpy as np
import pytest

import orbelt
from conftest import photographs, picture, run_tool, tool_result

SETTINGS = [
    dict(),
    dict(mask="cross", size=5, threshold=30, passes=2),
    dict(mask="square", size=21, threshold=100),
    dict(mask="square", size=7, threshold=0, passes=3),
    dict(mask="cross", size=3, threshold=100, passes=20),
]
SHAPES = [(1, 1), (1, 40), (40, 1), (2, 3), (5, 3), (23, 1), (17, 29), (64, 65), (131, 67)]


@pytest.mark.parametrize("shape", SHAPES, ids=lambda s: f"{s[0]}x{s[1]}")
def test_matches_filter_tool_on_pictures_of_many_shapes(tmp_path, shape):
    image = picture(shape, seed=shape[0] * 1000 + shape[1])
    for settings in SETTINGS:
        expected = tool_result(tmp_path, image, **settings)
        for threads in (1, 3):
            result = orbelt.adaptive_median(image, threads=threads, **settings)
            assert np.array_equal(result, expected), (settings, threads)


@pytest.mark.parametrize("photo", photographs() or [None], ids=lambda p: p.name if p else "none")
def test_matches_filter_tool_on_photographs(tmp_path, photo):
    if photo is None:
        pytest.skip("no photographs in ../shared/testdata/photos")
    indices, _ = orbelt.read_bmp(photo)
    for settings in (dict(), dict(mask="cross", size=5, threshold=30, passes=2)):
        assert np.array_equal(orbelt.adaptive_median(indices, **settings), tool_result(tmp_path, indices, **settings))


def layouts():
    base = picture((40, 53), seed=7)
    wide = np.zeros((40, 70), np.uint8)
    wide[:, 5:58] = base
    read_only = base.copy()
    read_only.flags.writeable = False
    return {
        "C order": base,
        "Fortran order": np.asfortranarray(base),
        "transposed": base.T,
        "padded rows": wide[:, 5:58],
        "every other row and third column": picture((80, 159), seed=8)[::2, ::3],
        "rows bottom up": base[::-1],
        "columns right to left": base[:, ::-1],
        "both reversed": base[::-1, ::-1],
        "read-only": read_only,
        "one row repeated": np.broadcast_to(base[3], (40, 53)),
        "one column repeated": np.broadcast_to(base[:, 3:4], (40, 53)),
    }


@pytest.mark.parametrize("name", list(layouts()))
@pytest.mark.parametrize("passes", [1, 3])
def test_every_layout_gives_the_result_of_its_contiguous_copy(name, passes):
    image = layouts()[name]
    before = image.copy()
    result = orbelt.adaptive_median(image, passes=passes, threads=2)
    assert np.array_equal(result, orbelt.adaptive_median(np.ascontiguousarray(image), passes=passes))
    assert result.flags.c_contiguous and result.flags.owndata and result.flags.writeable
    assert result.shape == image.shape and result.dtype == np.uint8
    assert not np.shares_memory(result, image)
    assert np.array_equal(image, before), "the input must be left as it was"


@pytest.mark.parametrize("shape", [(0, 0), (0, 5), (5, 0)])
def test_empty_array_gives_empty_array(shape):
    result = orbelt.adaptive_median(np.zeros(shape, np.uint8), passes=4)
    assert result.shape == shape and result.dtype == np.uint8


IMAGE = np.zeros((4, 4), np.uint8)

TYPE_ERRORS = [
    (lambda: orbelt.adaptive_median(IMAGE.astype(np.int16)), "uint8, not int16"),
    (lambda: orbelt.adaptive_median(IMAGE.astype(np.float32)), "uint8, not float32"),
    (lambda: orbelt.adaptive_median(IMAGE.astype(bool)), "uint8, not bool"),
    (lambda: orbelt.adaptive_median(np.zeros(4, np.uint8)), "2-D, not 1-D"),
    (lambda: orbelt.adaptive_median(np.zeros((2, 2, 3), np.uint8)), "2-D, not 3-D"),
    (lambda: orbelt.adaptive_median([[1, 2], [3, 4]]), "numpy array of uint8, not list"),
    (lambda: orbelt.adaptive_median(IMAGE, size=3.0), "size must be an integer, not float"),
    (lambda: orbelt.adaptive_median(IMAGE, passes=True), "passes must be an integer, not bool"),
    (lambda: orbelt.adaptive_median(IMAGE, mask=1), "mask must be a str, not int"),
    (lambda: orbelt.adaptive_median(IMAGE, threads="2"), "threads must be an integer, not str"),
    (lambda: orbelt.adaptive_median(IMAGE, "cross"), "takes 1 positional argument but 2 were given"),
]


@pytest.mark.parametrize("call, message", TYPE_ERRORS, ids=[m for _, m in TYPE_ERRORS])
def test_wrong_types_are_type_errors(call, message):
    with pytest.raises(TypeError, match=message):
        call()


# The same words as the command line's, which reads the same declarations.
@pytest.mark.parametrize(
    "keyword, value",
    [("size", 4), ("size", 1), ("size", 23), ("threshold", -1), ("threshold", 101), ("passes", 0), ("passes", 21)],
)
def test_setting_out_of_range_is_the_command_lines_value_error(keyword, value):
    with pytest.raises(ValueError) as raised:
        orbelt.adaptive_median(IMAGE, **{keyword: value})
    refused = run_tool(f"--{keyword}={value}", "in.bmp", "out.bmp")
    assert refused.returncode == 2
    assert refused.stderr.strip() == f"orbelt-filter: --{str(raised.value)}"


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(mask="circle"), "mask: 'circle' is not square or cross"),
        (dict(threads=0), r"threads: 0 is out of range \(1 to 1024, or None\)"),
        (dict(threads=1025), r"threads: 1025 is out of range"),
        (dict(size=2**70), r"size: 1180591620717411303424 is out of range \(odd, 3 to 21\)"),
    ],
)
def test_other_bad_options_are_value_errors(options, message):
    with pytest.raises(ValueError, match=message):
        orbelt.adaptive_median(IMAGE, **options)


def test_sides_beyond_the_engines_reach_are_refused():
    with pytest.raises(ValueError, match="too large"):
        orbelt.adaptive_median(np.broadcast_to(np.uint8(1), (1, 2**31)))


def test_no_room_for_the_result_is_memory_error():
    # Takes no memory itself: every cell is the same byte.
    huge = np.broadcast_to(np.uint8(1), (2**24, 2**24))
    for passes in (1, 2):
        with pytest.raises(MemoryError):
            orbelt.adaptive_median(huge, passes=passes)


def test_numpy_integers_are_accepted():
    image = picture((9, 9))
    assert np.array_equal(
        orbelt.adaptive_median(image, size=np.int16(5), passes=np.uint8(2), threads=np.int64(2)),
        orbelt.adaptive_median(image, size=5, passes=2),
    )


def test_other_python_threads_run_while_it_filters():
    image = picture((1024, 1024))
    done = threading.Event()
    worker = threading.Thread(
        target=lambda: (orbelt.adaptive_median(image, passes=20, threads=1), done.set()))
    worker.start()
    laps = 0
    while not done.is_set():
        laps += 1
    worker.join()
    # Holding the GIL for the whole run would leave this thread a handful of
    # laps at most (one per switch interval before the call began).
    assert laps > 10000
