#!/usr/bin/env bash
# Installs what is missing, builds the libraries and the host programs, and runs the main job:
# the demo host on its built-in signal with default settings, writing its pictures into out/,
# and the wavelet demo's two pictures of the same signal.
# Extra arguments go to the demo host (try --help).
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/install_deps.sh
# The same build type as tools/scripts/test.sh, so the two share build/ in either order.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)"
./build/bin/demo_host --out out "$@"
# The wavelet side through libwavrahost, beside them: a scalogram and the DWT's levels.
if [ $# -eq 0 ]; then
  ./build/bin/wavelet_demo --out out
fi
# The demo host has said where it wrote; repeat it in full unless the caller chose the folder.
case " $* " in
  *" --out"*) ;;
  *) echo "The pictures (one PNG per representation) are in $(pwd)/out/" ;;
esac
