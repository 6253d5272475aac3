#!/usr/bin/env bash
# Checks that every C and C++ file of the tree is laid out as .clang-format
# says, with the one clang-format version the layout was made with (another
# version breaks some lines differently). `--fix` rewrites the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${QOR_CLANG_FORMAT:-clang-format-14}
command -v "$fmt" >/dev/null || { echo "format: $fmt is missing (scripts/deps.sh installs it)" >&2; exit 1; }
mode=(--dry-run --Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
# Files git knows, so a build tree or a scratch file is never read.
git ls-files -z '*.c' '*.cpp' '*.h' '*.inc' \
  | xargs -0 -r -P "${QOR_JOBS:-$(nproc)}" -n 64 "$fmt" --style=file "${mode[@]}"
echo "format: every C and C++ file is laid out as .clang-format says"
