#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
# MIVO_SANITIZE=1 builds and runs under AddressSanitizer and UndefinedBehaviorSanitizer;
# MIVO_SANITIZE=thread runs the areas that start threads under ThreadSanitizer (build-tsan/).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$MIVO_ROOT/scripts/install-deps.sh"
start=$(date +%s)
mivo_configure_and_build
echo "build took $(( $(date +%s) - start )) s"

ctest_args=()

if [ "${MIVO_SANITIZE:-0}" = "1" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
elif [ "${MIVO_SANITIZE:-0}" = "thread" ]; then
    # Every report fails the run; the suppressions name only reports inside JUCE, each with its reason.
    export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1:history_size=4:suppressions=$MIVO_ROOT/scripts/tsan.supp}"
    ctest_args=(-R "^($(IFS='|'; echo "${MIVO_THREAD_AREAS[*]}"))\$")
fi

cd "$MIVO_BUILD_DIR"
ctest --output-on-failure -j "$MIVO_JOBS" "${ctest_args[@]}" "$@"
