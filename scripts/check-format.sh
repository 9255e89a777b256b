#!/usr/bin/env bash
# Lists the C++ files under src/ tests/ tools/ bench/ fuzz/ that differ from what clang-format makes of
# them with the repository's .clang-format, and fails when there is any. Mend them with
# `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
# Other versions format some constructs differently, so only version 14 is judged.
version=$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
    echo "check-format: clang-format 14 is needed, this is $(clang-format --version)" >&2
    exit 1
fi

unformatted=()
while IFS= read -r -d '' file; do
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        unformatted+=("$file")
    fi
done < <(find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ ${#unformatted[@]} -ne 0 ]; then
    echo "check-format: these files are not formatted (clang-format -i FILE mends them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: every file is formatted"
