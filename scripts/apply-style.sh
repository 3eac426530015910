#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Brings every tracked source file to the project's style: adds the licence
# line (SPDX) where it is missing, lays the C++ sources out with clang-format,
# and creates .style-enforced, from which on ./test.sh fails on any style
# finding. Run it once, commit its changes on their own, then keep them clean
# with scripts/check-style.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
spdx='SPDX-License-Identifier: GPL-3.0-or-later'

scripts/install-deps.sh style

while IFS= read -r file; do
  head -2 "$file" | grep -q "$spdx" && continue
  case "$file" in
    *.cpp | *.h) line="// $spdx" ;;
    *) line="# $spdx" ;;
  esac
  if head -1 "$file" | grep -q '^#!'; then
    sed -i "1a $line" "$file"
  else
    sed -i "1i $line" "$file"
  fi
done < <(scripts/style-files.sh spdx)

scripts/style-files.sh cpp | xargs -r -P "$(nproc)" -n 8 clang-format -i

cat > .style-enforced <<'MARK'
While this file exists, ./test.sh fails on any finding of scripts/check-style.sh.
MARK
echo "apply-style.sh: done; commit the changes (and .style-enforced) on their own"
