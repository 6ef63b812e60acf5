#!/usr/bin/env bash
# The product's main job: runs the built plug-in in the test host with a demo MIDI file and
# writes what it played into build/demo/. Builds nothing itself (scripts/run.sh builds first).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

host="$MIVO_BUILD_DIR/tools/mivo_vst3host"
bundle=$(find "$MIVO_BUILD_DIR/OrvandelLumivex_artefacts" -type d -name "Orvandel Lumivex.vst3" -print -quit 2>/dev/null || true)

if [ ! -x "$host" ] || [ -z "$bundle" ]; then
    echo "demo: the plug-in or the test host is not built in $MIVO_BUILD_DIR; run scripts/run.sh" >&2
    exit 1
fi

demo_dir="$MIVO_BUILD_DIR/demo"
mkdir -p "$demo_dir"

echo "== Writing a demo MIDI file"
"$host" --write-demo-midi "$demo_dir/demo.mid"

echo
echo "== Loading $bundle, playing the demo at 48000 Hz in blocks of 500 samples"
"$host" "$bundle" --rate 48000 --block 500 --midi "$demo_dir/demo.mid" --wav "$demo_dir/demo.wav" --state

echo
echo "== Done: the plug-in's output is in $demo_dir/demo.wav"
echo "   (the product tail runs; the output stays silent until the streaming sampler exists)"
