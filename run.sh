#!/usr/bin/env bash
# Sets up what is missing, builds Tolvane in build/ and starts it.
# Arguments are passed to the program (for example --data-dir DIR or --clock "...").
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF >/dev/null
cmake --build build --target tolvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; starting Tolvane under a virtual display (Xvfb) so the bells still ring."
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/tolvane "$@"
fi
exec ./build/tolvane "$@"
