#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the code's style: every source file starts with its licence line
# (SPDX), the C++ sources are laid out as .clang-format says
# (clang-format --dry-run -Werror), and clang-tidy finds nothing in engine/,
# imaging/ and cli/ with the checks in .clang-tidy, using the compile
# commands of a configured build. scripts/apply-style.sh fixes the first two.
# Usage: scripts/check-style.sh [BUILD_DIR]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
jobs=$(nproc)
spdx='SPDX-License-Identifier: GPL-3.0-or-later'
failures=0

scripts/install-deps.sh style

missing=()
while IFS= read -r file; do
  # The licence line is the first line, or the second after a #! line.
  head -2 "$file" | grep -q "$spdx" || missing+=("$file")
done < <(scripts/style-files.sh spdx)
if [ ${#missing[@]} -ne 0 ]; then
  echo "check-style.sh: ${#missing[@]} files lack the line '$spdx', e.g. ${missing[0]}"
  failures=$((failures + 1))
fi

if ! scripts/style-files.sh cpp | xargs -r -P "$jobs" -n 8 clang-format --dry-run -Werror; then
  echo "check-style.sh: clang-format would change the files above (scripts/apply-style.sh does it)"
  failures=$((failures + 1))
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-style.sh: no $build/compile_commands.json; configure that build first" >&2
  exit 2
fi
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "$PWD/(engine|imaging|cli)/.*\\.cpp\$" >"$build/clang-tidy.log" 2>&1; then
  # A finding in a header comes once for every file that includes it.
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E ': (error|warning): ' | sort -u || true
  echo "check-style.sh: clang-tidy reports the findings above (in full: $build/clang-tidy.log)"
  failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
  exit 1
fi
echo "style OK"
