#!/usr/bin/env bash
# Sets up, builds and runs every test. With OXA_TSAN=ON (as .ci/run does) the thread wrapper's tests also
# run under ThreadSanitizer (scripts/tsan.sh, over the same build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
"$here/scripts/setup.sh" "$build"
# The tests' temporary folders live in memory where there is room: each test builds tables, and their
# flushes to a disk cost more than the tests' own work on a busy machine. A test never needs its files
# after its run; the folder goes with the run.
if [ -z "${OXA_TEST_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm | awk 'NR==2{print $4}')" -gt 4000000 ]; then
  OXA_TEST_TMPDIR=$(mktemp -d /dev/shm/oxa-tests.XXXXXX)
  trap 'rm -rf "$OXA_TEST_TMPDIR"' EXIT
fi
[ -z "${OXA_TEST_TMPDIR:-}" ] || export TMPDIR=$OXA_TEST_TMPDIR
if [ "${OXA_TSAN:-}" = ON ]; then
  "$here/scripts/tsan.sh" "$build"
fi
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
