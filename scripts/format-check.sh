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
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "${#unformatted[@]} of ${#files[@]} C++ files are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "All ${#files[@]} C++ files are formatted as .clang-format says."
