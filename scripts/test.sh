#!/usr/bin/env bash
# Installs what is needed, builds Merilo with its tests and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERILO_TESTS=ON
cmake --build build-tests
cd build-tests
ctest --output-on-failure -j2 --timeout 600
