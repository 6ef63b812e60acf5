#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs each target for a while.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# The time is 60 s per target unless the first argument or MIVO_FUZZ_SECONDS says otherwise;
# without target names every target runs. Each run starts from the committed seeds
# (fuzz/<target>/seeds/) and grows a working corpus outside the repository (MIVO_FUZZ_WORK, by
# default a fresh folder below /tmp). Every input that crashes, hangs or runs out of memory is
# copied into fuzz/<target>/crashes/ with a note: commit it once the fault is understood, and
# the test command replays it from then on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$MIVO_ROOT/scripts/install-deps.sh"
"$MIVO_ROOT/scripts/install-deps.sh" "$MIVO_ROOT/scripts/fuzz-packages.txt"

seconds="${MIVO_FUZZ_SECONDS:-60}"
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi

build="$MIVO_ROOT/build-fuzz"
# The product-data tool runs during the build with the sanitizers linked in: leaks of a
# build step are no finding.
export ASAN_OPTIONS="detect_leaks=0"
cmake -S "$MIVO_ROOT" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIVO_FUZZ=ON -DMIVO_BUILD_TESTS=OFF -DMIVO_BUILD_BENCH=OFF -DMIVO_PRECOMPILED_HEADERS=OFF >/dev/null
start=$(date +%s)
cmake --build "$build" -j "$MIVO_JOBS" --target fuzz_targets
echo "build took $(( $(date +%s) - start )) s"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$MIVO_ROOT"/fuzz/*/*Fuzz.cpp; do
        targets+=("$(basename "$(dirname "$source")")")
    done
fi

# Longest input per target: a few times the largest seed, more for the formats whose valid
# files are big by nature.
max_len_for() {
    case "$1" in
        font) echo 400000 ;;
        codec|mr1_archive|archive_samples|pool_data|pool_loaders) echo 65536 ;;
        plugin_state|preset_pack|preset_files) echo 32768 ;;
        regex) echo 2048 ;;
        script) echo 16384 ;;
        *) echo 8192 ;;
    esac
}

work="${MIVO_FUZZ_WORK:-$(mktemp -d /tmp/mivo-fuzz-XXXXXX)}"
mkdir -p "$work/tmp"
# Each target process makes its private HOME below TMPDIR; a crashed one leaves it here.
export TMPDIR="$work/tmp"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
summary=()
new_findings=0

for target in "${targets[@]}"; do
    binary="$build/fuzz/fuzz_$target"
    if [ ! -x "$binary" ]; then
        echo "no fuzz target $target" >&2
        exit 1
    fi

    dir="$work/$target"
    mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/extra-seeds"
    seeds=()
    if [ -d "$MIVO_ROOT/fuzz/$target/seeds" ]; then
        seeds+=("$MIVO_ROOT/fuzz/$target/seeds")
    fi
    if [ "$target" = font ]; then
        # Real font files are too large to commit as seeds; Debian's fonts are the start.
        cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf /usr/share/fonts/truetype/lato/Lato-Regular.ttf \
            "$dir/extra-seeds/" 2>/dev/null || true
        seeds+=("$dir/extra-seeds")
    fi

    # Fork mode keeps fuzzing after a finding (known faults would otherwise end every run early);
    # each finding is written below artifacts/.
    log="$dir/fuzz.log"
    (cd "$dir" && "$binary" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -max_len="$(max_len_for "$target")" \
        -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$dir/artifacts/" \
        "$dir/corpus" "${seeds[@]}" >"$log" 2>&1) || true
    executions=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
    executions=${executions:-0}

    # What an input does, in one line: the sanitizer's summary or libFuzzer's verdict.
    reason_of() {
        (cd "$dir" && timeout 120 "$binary" -timeout=10 -rss_limit_mb=2048 "$1" 2>&1) |
            grep -m1 -oE 'SUMMARY: [A-Za-z]+: [^(]*|ERROR: libFuzzer: [a-z-]+|[^ ]*: runtime error: .*' |
            sed -E 's/(stack-overflow).*/\1/; s/-nan/nan/; s/0x[0-9a-f]+/ADDR/g; s/[0-9]+/N/g' | cut -c1-160 || true
    }

    # One input per kind of fault: inputs whose fault a saved input already shows are dropped. A saved
    # input is a fault that was mended: one that fails again is said so, never counted as known.
    known=()
    failing_again=0
    if ls "$dir"/artifacts/* >/dev/null 2>&1; then
        for saved in "$MIVO_ROOT/fuzz/$target/crashes"/*; do
            [ -f "$saved" ] || continue
            reason="$(reason_of "$saved")"
            [ -n "$reason" ] || continue
            known+=("$reason")
            echo "FAILS AGAIN: $target: ${saved#"$MIVO_ROOT/"}: $reason"
            failing_again=$(( failing_again + 1 ))
            new_findings=$(( new_findings + 1 ))
        done
    fi

    found=0
    unrepeated=0
    for artifact in "$dir"/artifacts/*; do
        [ -f "$artifact" ] || continue
        reason="$(reason_of "$artifact")"
        # A finding that passes when replayed alone (a slow moment taken for a hang, a fault that
        # needs the state of the fuzzing process) is kept in the working folder and said so.
        if [ -z "$reason" ]; then
            echo "NOT REPEATED: $target: ${artifact#"$work/"} failed while fuzzing and passes alone"
            unrepeated=$(( unrepeated + 1 ))
            continue
        fi
        if printf '%s\n' "${known[@]}" | grep -qxF -- "$reason"; then
            continue
        fi
        known+=("$reason")
        name="$(basename "$artifact")"
        mkdir -p "$MIVO_ROOT/fuzz/$target/crashes"
        cp "$artifact" "$MIVO_ROOT/fuzz/$target/crashes/$name"
        echo "NEW FINDING: $target: fuzz/$target/crashes/$name: $reason"
        found=$(( found + 1 ))
        new_findings=$(( new_findings + 1 ))
    done

    line="$target: $executions executions in $seconds s, $found new findings, $unrepeated not repeated when replayed, $failing_again saved inputs failing again, corpus $(ls "$dir/corpus" | wc -l) inputs"
    echo "$line"
    summary+=("$line")
done

echo
echo "Summary (working folder: $work)"
printf '  %s\n' "${summary[@]}"
if [ "$new_findings" -gt 0 ]; then
    echo "$new_findings faults: new inputs saved below fuzz/*/crashes/ (look at each, fix the fault, commit the input) or saved inputs that fail again (FAILS AGAIN above)."
fi
