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
cd "$build"
# The desktop test spends most of its minutes waiting for windows and keys: it runs beside the sanitizer step
# and the other tests instead of holding one of their slots. Its output follows theirs.
desktop_log=$(mktemp)
QT_QPA_PLATFORM=offscreen ctest -R '^oxa_desktop$' --output-on-failure --timeout 900 >"$desktop_log" 2>&1 &
desktop=$!
status=0
failed=()
if [ "${OXA_TSAN:-}" = ON ]; then
  "$here/scripts/tsan.sh" "$build" || { status=$?; failed+=("sanitizer step (scripts/tsan.sh)"); }
fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600 -E '^oxa_desktop$' ||
  { status=$?; failed+=("tests"); }
wait "$desktop" || { status=$?; failed+=("desktop test"); }
echo "--- desktop test"
cat "$desktop_log"
rm -f "$desktop_log"
# A log is often read from its end: the steps that failed are named last.
if [ "$status" -ne 0 ]; then
  printf -- '--- failed: %s\n' "${failed[@]}"
fi
exit "$status"
