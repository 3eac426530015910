# SPDX-License-Identifier: GPL-3.0-or-later
"""orbelt.read_bmp and orbelt.write_bmp: the program's own reader and
writers, with the command line's rules and messages."""

import errno
import os
import pathlib
import struct
import subprocess
import sys

import numpy as np
import pytest

import orbelt
from conftest import GREY_PALETTE, picture, run_tool, tool_options

PALETTE = np.array([[255, 0, 0], [0, 128, 0], [0, 0, 255], [10, 20, 30], [200, 100, 50]], np.uint8)


def bmp_file(width, height, bits, compression=0, colours=0, pixels=b""):
    """A BMP with a 40-byte information header; the pixel bytes as given."""
    table = bytes(4 * colours)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 0, 0, colours, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels


@pytest.mark.parametrize("shape", [(1, 1), (5, 3), (3, 5), (7, 13)])
@pytest.mark.parametrize("layout", ["C order", "Fortran order", "reversed"])
def test_indexed_file_reads_back_as_written(tmp_path, shape, layout):
    indices = (np.arange(shape[0] * shape[1]).reshape(shape) % len(PALETTE)).astype(np.uint8)
    given = {"C order": indices, "Fortran order": np.asfortranarray(indices), "reversed": indices[::-1, ::-1].copy()[::-1, ::-1]}[layout]
    orbelt.write_bmp(tmp_path / "x.bmp", given, PALETTE, indexed=True)
    read, palette = orbelt.read_bmp(tmp_path / "x.bmp")
    assert np.array_equal(read, indices) and read.flags.c_contiguous and read.dtype == np.uint8
    assert np.array_equal(palette, PALETTE) and palette.dtype == np.uint8


def test_files_agree_with_pillow(tmp_path):
    Image = pytest.importorskip("PIL.Image")
    indices = picture((6, 9)) % len(PALETTE)
    pillow = Image.fromarray(indices, mode="P")
    pillow.putpalette(PALETTE.flatten().tolist())
    pillow.save(tmp_path / "pillow.bmp")
    read, palette = orbelt.read_bmp(tmp_path / "pillow.bmp")
    assert np.array_equal(read, indices)
    assert np.array_equal(palette[: len(PALETTE)], PALETTE)

    orbelt.write_bmp(tmp_path / "ours-32.bmp", indices, PALETTE)
    with Image.open(tmp_path / "ours-32.bmp") as colour:
        assert np.array_equal(np.asarray(colour.convert("RGB")), PALETTE[indices])
    orbelt.write_bmp(tmp_path / "ours-8.bmp", indices, PALETTE, indexed=True)
    with Image.open(tmp_path / "ours-8.bmp") as indexed:
        assert indexed.mode == "P" and np.array_equal(np.asarray(indexed), indices)


def test_index_beyond_the_palette_is_black(tmp_path):
    Image = pytest.importorskip("PIL.Image")
    orbelt.write_bmp(tmp_path / "x.bmp", np.array([[1, 7]], np.uint8), PALETTE[:2])
    with Image.open(tmp_path / "x.bmp") as colour:
        assert np.asarray(colour.convert("RGB")).tolist() == [[[0, 128, 0], [0, 0, 0]]]


@pytest.mark.parametrize("indexed", [False, True])
def test_read_filter_write_gives_the_filter_tools_file(tmp_path, indexed):
    source = tmp_path / "source.bmp"
    orbelt.write_bmp(source, picture((33, 47)), GREY_PALETTE[::-1], indexed=True)
    settings = dict(mask="cross", size=5, threshold=30, passes=2)
    flag = ["--indexed"] if indexed else []
    done = run_tool(*flag, "-q", *tool_options(**settings), source, tmp_path / "tool.bmp")
    assert done.returncode == 0, done.stderr

    indices, palette = orbelt.read_bmp(source)
    orbelt.write_bmp(tmp_path / "ours.bmp", orbelt.adaptive_median(indices, **settings), palette, indexed=indexed)
    assert (tmp_path / "ours.bmp").read_bytes() == (tmp_path / "tool.bmp").read_bytes()


@pytest.mark.parametrize("as_path", [str, pathlib.Path, os.fsencode], ids=["str", "Path", "bytes"])
def test_paths_may_be_str_path_or_bytes(tmp_path, as_path):
    orbelt.write_bmp(as_path(tmp_path / "x.bmp"), np.ones((2, 2), np.uint8), PALETTE, indexed=True)
    assert orbelt.read_bmp(as_path(tmp_path / "x.bmp"))[0].tolist() == [[1, 1], [1, 1]]


# Each refused file with the reader's verdict and reason.
REFUSED_FILES = {
    "empty": (b"", "not an 8-bit uncompressed palette BMP: empty file"),
    "not a BMP": (b"GIF89a" + bytes(40), 'not a sound BMP file: not a BMP file (no "BM" signature)'),
    "cut short": (bmp_file(4, 4, 8, colours=2, pixels=bytes(16))[:60], "not a sound BMP file: "),
    "24 bits per pixel": (bmp_file(1, 1, 24, pixels=bytes(4)), "not an 8-bit uncompressed palette BMP: 24 bits per pixel"),
    "8 bits run-length encoded": (bmp_file(2, 2, 8, compression=1, colours=2, pixels=bytes(8)),
                                  "not an 8-bit uncompressed palette BMP: 8 bits per pixel with RLE8 compression"),
    "no width": (bmp_file(0, 2, 8, colours=2, pixels=bytes(8)), "not a sound BMP file: width 0 (must be positive)"),
}


@pytest.mark.parametrize("name", list(REFUSED_FILES))
def test_refused_files_are_value_errors_with_the_readers_reason(tmp_path, name):
    content, reason = REFUSED_FILES[name]
    path = tmp_path / "refused.bmp"
    path.write_bytes(content)
    with pytest.raises(ValueError) as raised:
        orbelt.read_bmp(path)
    assert str(raised.value).startswith(f"{path}: {reason}")
    if content[:2] in (b"", b"BM"):
        # The command line says the same of a BMP file, and may add how to convert it.
        refused = run_tool("-q", path, tmp_path / "out.bmp")
        assert refused.returncode in (3, 4)
        assert refused.stderr.startswith(f"orbelt-filter: {raised.value}")


def test_unreadable_files_are_os_errors_with_number_and_name(tmp_path):
    cases = [(tmp_path / "missing.bmp", FileNotFoundError, errno.ENOENT), (tmp_path, IsADirectoryError, errno.EISDIR)]
    for path, kind, number in cases:
        with pytest.raises(kind) as raised:
            orbelt.read_bmp(path)
        assert raised.value.errno == number and raised.value.filename == str(path)


def run_with_little_memory(script):
    """Runs `script` in a Python of its own whose address space is limited to
    4 GiB, so that a reader that takes too much fails with MemoryError
    instead of taking the machine's memory."""
    script = "import resource, orbelt\nresource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))\n" + script
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                          env=environment)


def test_an_endless_input_is_refused_after_its_first_bytes():
    done = run_with_little_memory("orbelt.read_bmp('/dev/zero')\n")
    assert done.returncode == 1
    assert done.stderr.rstrip().endswith('ValueError: /dev/zero: not a sound BMP file: not a BMP file (no "BM" signature)')


def test_a_picture_too_large_for_the_memory_is_a_memory_error_and_leaves_no_file_open(tmp_path):
    side = 65536  # 4 GiB of pixels, in a file that takes no room on disk
    path = tmp_path / "large.bmp"
    with open(path, "wb") as out:
        out.write(bmp_file(side, side, 8, colours=2))
        out.truncate(14 + 40 + 8 + side * side)
    done = run_with_little_memory(
        "import os\n"
        "before = len(os.listdir('/proc/self/fd'))\n"
        "try:\n"
        f"    orbelt.read_bmp({str(path)!r})\n"
        "except MemoryError:\n"
        "    print('MemoryError', len(os.listdir('/proc/self/fd')) - before)\n")
    assert done.returncode == 0, done.stderr
    assert done.stdout == "MemoryError 0\n"


def test_unwritable_places_are_os_errors_and_leave_the_old_file(tmp_path):
    existing = tmp_path / "existing.bmp"
    existing.write_bytes(b"old")
    with pytest.raises(FileNotFoundError) as raised:
        orbelt.write_bmp(tmp_path / "no-folder" / "x.bmp", np.ones((2, 2), np.uint8), PALETTE)
    assert raised.value.errno == errno.ENOENT and raised.value.filename == str(tmp_path / "no-folder" / "x.bmp")
    with pytest.raises(IsADirectoryError):
        orbelt.write_bmp(tmp_path, np.ones((2, 2), np.uint8), PALETTE)
    os.chmod(tmp_path, 0o500)
    try:
        if os.access(tmp_path, os.W_OK):
            # Root writes anywhere: there the write runs in a Python that has
            # given up the capabilities that override file permissions.
            script = "import sys, numpy, orbelt\ntry:\n    orbelt.write_bmp(sys.argv[1], numpy.ones((2, 2), numpy.uint8), [[0, 0, 0]])\nexcept PermissionError as error:\n    print(error.errno)"
            unprivileged = ["setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search,-fowner"]
            child = subprocess.run(unprivileged + [sys.executable, "-c", script, str(existing)], capture_output=True, text=True)
            assert child.stdout.strip() == str(errno.EACCES), child.stderr
        else:
            with pytest.raises(PermissionError):
                orbelt.write_bmp(existing, np.ones((2, 2), np.uint8), PALETTE)
    finally:
        os.chmod(tmp_path, 0o700)
    assert existing.read_bytes() == b"old" and sorted(os.listdir(tmp_path)) == ["existing.bmp"]


BAD_ARGUMENTS = [
    (TypeError, "indices must be an array of uint8, not int32", np.ones((2, 2), np.int32), PALETTE),
    (TypeError, "indices must be 2-D, not 1-D", np.ones(4, np.uint8), PALETTE),
    (ValueError, "at least one row and one column", np.ones((0, 3), np.uint8), PALETTE),
    (TypeError, "palette must hold integers, not float64", np.ones((2, 2), np.uint8), PALETTE / 2),
    (ValueError, r"shape \(N, 3\) with N at most 256, not \(5, 4\)", np.ones((2, 2), np.uint8), np.zeros((5, 4), np.uint8)),
    (ValueError, r"not \(257, 3\)", np.ones((2, 2), np.uint8), np.zeros((257, 3), np.uint8)),
    (ValueError, "palette values must be 0 to 255, not 256", np.ones((2, 2), np.uint8), [[0, 0, 256]]),
    (ValueError, "palette values must be 0 to 255, not -1", np.ones((2, 2), np.uint8), [[0, -1, 0]]),
    # 4 GiB of 32-bit pixels, refused before a copy of them is made
    (ValueError, "too large for a BMP file", np.broadcast_to(np.uint8(1), (32768, 32768)), PALETTE),
]


@pytest.mark.parametrize("kind, message, indices, palette", BAD_ARGUMENTS, ids=[m for _, m, _, _ in BAD_ARGUMENTS])
def test_bad_arguments_write_nothing(tmp_path, kind, message, indices, palette):
    with pytest.raises(kind, match=message):
        orbelt.write_bmp(tmp_path / "x.bmp", indices, palette)
    assert not list(tmp_path.iterdir())
