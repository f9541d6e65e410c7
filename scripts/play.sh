#!/usr/bin/env bash
# Builds the client and starts it on the bundled demo world ("tessel --demo":
# a local scripted game server that also serves the demo world's sounds to
# the client's sound pack updater, made by the build). Without the demo
# world the client connects to the configured game host.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.ccache}
cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF >/dev/null
# Everything: the program and the demo world's sounds.
cmake --build build-play -j "$(nproc)"

if [ -f tests/e2e/demo_world.py ]; then
  exec ./build-play/tessel --demo "$@"
fi
exec ./build-play/tessel "$@"
