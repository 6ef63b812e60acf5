#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the product's main job.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

"$MIVO_ROOT/scripts/install-deps.sh"
"$MIVO_ROOT/scripts/install-deps.sh" "$MIVO_ROOT/scripts/demo-packages.txt"
mivo_configure_and_build

# The plug-in and its test host come with the frontend; until then the build is the job.
if [ -x "$MIVO_ROOT/scripts/demo.sh" ]; then
    exec "$MIVO_ROOT/scripts/demo.sh"
fi
echo "Built the engine, its tests and benchmarks in $MIVO_BUILD_DIR."
