# Shared build settings for the project's scripts (sourced, not run).
MIVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export MIVO_ROOT

# ccache hashes absolute paths (no CCACHE_BASEDIR): a precompiled header records the absolute
# paths of the headers it holds, and one cached in another checkout makes "#pragma once" miss them
# there (classes defined twice). So a checkout reuses only what it cached itself.
unset CCACHE_BASEDIR CCACHE_NOHASHDIR
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_COMPRESS=1

MIVO_JOBS="${MIVO_JOBS:-$(nproc)}"
# Heavy JUCE units need about 1.5 GB each; keep memory in bounds on small machines.
mem_kb=$(awk '/MemTotal/ {print $2}' /proc/meminfo)
max_jobs=$(( mem_kb / 1500000 ))
if [ "$max_jobs" -lt 1 ]; then max_jobs=1; fi
if [ "$MIVO_JOBS" -gt "$max_jobs" ]; then MIVO_JOBS=$max_jobs; fi
export MIVO_JOBS

# The test areas that start threads: MIVO_SANITIZE=thread builds and runs only these. Window areas
# count (JUCE's timer thread, the editors' background work) and run under Xvfb as in the other modes;
# tools builds the product's processor in the test process (its loading threads); integration and
# product_gui run the plug-in itself (its audio, loading and scripting threads at once).
MIVO_THREAD_AREAS=(toolkit controller modules frontend dsp_network sampler scripting pools codec presets markdown ui
    code_editor frontend_gui scripting_gui graph_gui toolkit_gui code_editor_gui markdown_gui tools integration
    product_gui)

case "${MIVO_SANITIZE:-0}" in
    1)
        MIVO_BUILD_DIR="${MIVO_BUILD_DIR:-$MIVO_ROOT/build-sanitize}"
        MIVO_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=ON)
        ;;
    thread)
        MIVO_BUILD_DIR="${MIVO_BUILD_DIR:-$MIVO_ROOT/build-tsan}"
        MIVO_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_SANITIZE=thread -DMIVO_BUILD_BENCH=OFF)
        MIVO_BUILD_TARGETS=()
        for area in "${MIVO_THREAD_AREAS[@]}"; do MIVO_BUILD_TARGETS+=("test_$area"); done
        ;;
    *)
        MIVO_BUILD_DIR="${MIVO_BUILD_DIR:-$MIVO_ROOT/build}"
        MIVO_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
        ;;
esac
export MIVO_BUILD_DIR

mivo_configure_and_build() {
    cmake -S "$MIVO_ROOT" -B "$MIVO_BUILD_DIR" -G Ninja "${MIVO_CMAKE_ARGS[@]}" "$@" >/dev/null

    if [ -n "${MIVO_BUILD_TARGETS+x}" ]; then
        cmake --build "$MIVO_BUILD_DIR" -j "$MIVO_JOBS" --target "${MIVO_BUILD_TARGETS[@]}"
    else
        cmake --build "$MIVO_BUILD_DIR" -j "$MIVO_JOBS"
    fi
}
