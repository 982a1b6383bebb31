#!/usr/bin/env bash
# Sets up, builds and runs every test. With OXA_TSAN=ON (as .ci/run does) the thread wrapper's tests also
# run under ThreadSanitizer (scripts/tsan.sh, over the same build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
"$here/scripts/setup.sh" "$build"
if [ "${OXA_TSAN:-}" = ON ]; then
  "$here/scripts/tsan.sh" "$build"
fi
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
