#!/usr/bin/env bash
# Sets up what is missing, builds Tolvane and its tests in build/, checks the formatting of the
# sources and runs the whole suite.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=ON >/dev/null
cmake --build build
# Every source keeps the style of the repository's .clang-format.
find src tests bench \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 clang-format --dry-run -Werror
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300
