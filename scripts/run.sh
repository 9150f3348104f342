#!/usr/bin/env bash
# Installs what is needed, builds Merilo and starts it. The program keeps its data in
# build/data/ and its settings in build/merilo.ini (portable mode).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERILO_TESTS=OFF
cmake --build build --target merilo
exec ./build/merilo "$@"
