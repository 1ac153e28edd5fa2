#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says: shows each place
# that is not, names the files and fails, changing nothing. `clang-format -i FILE` formats
# a file. The formatting is that of Debian 12's clang-format (version 14); other versions
# format some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed; run scripts/setup.sh" >&2
  exit 2
fi
files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(git ls-files -z -- '*.cpp' '*.hpp')
# The files are checked side by side, one a processor; each place that differs is shown
# once, file by file, for the files that differ.
unformatted=()
while IFS= read -r file; do unformatted+=("$file"); done < <(
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 8 sh -c \
    'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
    sort)
for file in "${unformatted[@]}"; do clang-format --dry-run "$file" || true; done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "${#unformatted[@]} of ${#files[@]} C++ files are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "All ${#files[@]} C++ files are formatted as .clang-format says."
