#!/usr/bin/env bash
# Builds the thread wrapper, the registries its jobs share and their tests with ThreadSanitizer and runs
# them several rounds; any data race fails. Only those sources are instrumented (the target
# threads_tsan_tests in WFUNX/shell/tests), linked over the libraries of the ordinary build, so this step
# compiles about fifteen files instead of a whole second build. OXA_SANITIZER=address runs the same tests
# under AddressSanitizer (threads_asan_tests).
# Usage: scripts/tsan.sh [build-dir]   (default build; scripts/setup.sh has configured and built it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
rounds=${OXA_TSAN_ROUNDS:-2}
case "${OXA_SANITIZER:-thread}" in
  thread) target=threads_tsan_tests ;;
  address) target=threads_asan_tests ;;
  *) echo "tsan.sh: OXA_SANITIZER is thread or address" >&2; exit 2 ;;
esac

start=$(date +%s)
cmake --build "$build" -j "${OXA_TSAN_JOBS:-$(nproc)}" --target "$target"
built=$(date +%s)

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
# The program keeps a few registries for its whole run on purpose: leaks are not what this step looks for.
export ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}"
binary="$build/WFUNX/shell/tests/$target"
run=("$binary" "--gtest_repeat=$rounds" --gtest_brief=1)
# Some kernels place mappings where this ThreadSanitizer does not expect them; without address space
# randomisation it starts everywhere.
if ! "$binary" --gtest_list_tests --gtest_filter=ZemThreadTest.* >/dev/null 2>&1; then
  run=(setarch "$(uname -m)" -R "${run[@]}")
fi
"${run[@]}"
# The open-item rules in worker threads with their own aliases (their tests' threaded cases).
if [ "$target" = threads_tsan_tests ]; then
  cmake --build "$build" -j "${OXA_TSAN_JOBS:-$(nproc)}" --target openitems_tsan_tests
  "${run[@]/#$binary/$build/W32/tests/openitems_tsan_tests}" '--gtest_filter=*Thread*:*TwoWorkAreas*'
  # Task runs side by side over one table from one window (the cases without message boxes: a box is
  # handed to the GUI thread through Qt, which ThreadSanitizer does not see).
  cmake --build "$build" -j "${OXA_TSAN_JOBS:-$(nproc)}" --target tasks_tsan_tests
  "${run[@]/#$binary/$build/WFUNX/tasks/tests/tasks_tsan_tests}" '--gtest_filter=*AtOnce*'
  # Four selections with the address and article criteria at once, each on its own thread tables.
  cmake --build "$build" -j "${OXA_TSAN_JOBS:-$(nproc)}" --target selcriteria_tsan_tests
  "${run[@]/#$binary/$build/W32/tests/selcriteria_tsan_tests}" '--gtest_filter=SelCriteria.FourTasksAtOnce'
  # The data server: its listener with clients at once and stopped while one is silent, its scheduler starting
  # task threads (the window's case hands its widgets to the GUI thread through Qt, unseen here too).
  cmake --build "$build" -j "${OXA_TSAN_JOBS:-$(nproc)}" --target dataserver_tsan_tests
  "${run[@]/#$binary/$build/WFUNX/tasks/tests/dataserver_tsan_tests}" '--gtest_filter=DataServerRequestTest.*:SchedulerTest.*'
fi
echo "tsan: $target built in $((built - start)) s, $rounds rounds in $(($(date +%s) - built)) s"
