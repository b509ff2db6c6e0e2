#!/usr/bin/env bash
# Installs what is missing, builds the libraries and the host programs, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)"
./build/bin/example_host "$@"
