#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
# MIVO_SANITIZE=1 builds and runs under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$MIVO_ROOT/scripts/install-deps.sh"
start=$(date +%s)
mivo_configure_and_build
echo "build took $(( $(date +%s) - start )) s"

if [ "${MIVO_SANITIZE:-0}" = "1" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

cd "$MIVO_BUILD_DIR"
ctest --output-on-failure -j "$MIVO_JOBS" "$@"
