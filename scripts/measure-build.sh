#!/usr/bin/env bash
# Measures what CI pays on a small machine: a cold build plus all tests, pinned to two cores
# (`taskset -c 0,1`) with ccache disabled, in a fresh build folder that is removed afterwards.
# Prints wall time and user+system CPU time for the build, the tests and both together.
# MIVO_MEASURE_CORES=0-7 pins to other cores; MIVO_SANITIZE and the other settings of env.sh apply.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

cores="${MIVO_MEASURE_CORES:-0,1}"
count=$(taskset -c "$cores" nproc)
export MIVO_JOBS="$count"
export CCACHE_DISABLE=1
export MIVO_BUILD_DIR="${MIVO_MEASURE_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/mivo-measure-XXXXXX")}"
# mktemp makes the folder for its owner alone; a build folder is readable by all, and the install
# test runs cmake --install in it as another user.
mkdir -p "$MIVO_BUILD_DIR" && chmod 755 "$MIVO_BUILD_DIR"
trap 'rm -rf "$MIVO_BUILD_DIR"' EXIT

"$MIVO_ROOT/scripts/install-deps.sh"

# Children's CPU time as bash counts it: user and system seconds of everything started so far.
# `times` runs in this shell (a command substitution would count only its own subshell's children).
cpu_seconds() {
    times >"$MIVO_BUILD_DIR.times"
    tail -n 1 "$MIVO_BUILD_DIR.times" | awk '{ gsub("m", " "); gsub("s", ""); print ($1 * 60 + $2) + ($3 * 60 + $4) }' >"$MIVO_BUILD_DIR.cpu"
}

start=$(date +%s.%N)
taskset -c "$cores" bash -c "source '$MIVO_ROOT/scripts/env.sh'; mivo_configure_and_build" >"$MIVO_BUILD_DIR.build.log" 2>&1 \
    || { tail -n 40 "$MIVO_BUILD_DIR.build.log"; exit 1; }
built=$(date +%s.%N)
cpu_seconds; build_cpu=$(cat "$MIVO_BUILD_DIR.cpu")

tests_ok=0
(cd "$MIVO_BUILD_DIR" && taskset -c "$cores" ctest -j "$count" --output-on-failure) >"$MIVO_BUILD_DIR.test.log" 2>&1 || tests_ok=$?
done_at=$(date +%s.%N)
cpu_seconds; all_cpu=$(cat "$MIVO_BUILD_DIR.cpu")
rm -f "$MIVO_BUILD_DIR.times" "$MIVO_BUILD_DIR.cpu"
rm -f "$MIVO_BUILD_DIR.build.log"
tail -n 3 "$MIVO_BUILD_DIR.test.log"
# A failure on the small machine is worth its detail: the failed tests' own lines.
if [ "$tests_ok" -ne 0 ]; then
    grep -E -B2 -A12 '^\[  FAILED  \]|Failure$|Failed|Timeout|Exception' "$MIVO_BUILD_DIR.test.log" | head -n 200 || true
fi
rm -f "$MIVO_BUILD_DIR.test.log"

awk -v c="$count" -v cores="$cores" -v b0="$start" -v b1="$built" -v t1="$done_at" -v bc="$build_cpu" -v ac="$all_cpu" 'BEGIN {
    printf "cores %s (%d), ccache off\n", cores, c
    printf "%-12s %10s %14s\n", "", "wall (min)", "user+sys (min)"
    printf "%-12s %10.1f %14.1f\n", "build", (b1 - b0) / 60, bc / 60
    printf "%-12s %10.1f %14.1f\n", "tests", (t1 - b1) / 60, (ac - bc) / 60
    printf "%-12s %10.1f %14.1f\n", "together", (t1 - b0) / 60, ac / 60
}'
exit "$tests_ok"
