#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the tracked files the style rules cover, one a line, relative to the
# repository's root. Usage: scripts/style-files.sh cpp|spdx
#   cpp   the C++ sources and headers (clang-format)
#   spdx  every source file that carries the licence line: C++, CMake,
#         shell and Python
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  cpp)  git ls-files -- '*.cpp' '*.h' ':!:tests/data/**' ;;
  spdx) git ls-files -- '*.cpp' '*.h' '*.cmake' '*CMakeLists.txt' '*.sh' '*.py' ':!:tests/data/**' ;;
  *) echo "usage: scripts/style-files.sh cpp|spdx" >&2; exit 2 ;;
esac
