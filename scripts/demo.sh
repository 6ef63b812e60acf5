#!/usr/bin/env bash
# The product's main job: builds the demo expansion from the Hydrogen drum kits into the
# plug-in's expansions folder, plays the demo groove through the plug-in in the test host with
# one kit's sample map selected, and checks and draws what it played into build/demo/.
# Builds nothing itself (scripts/run.sh builds first).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

host="$MIVO_BUILD_DIR/tools/mivo_vst3host"
tool="$MIVO_BUILD_DIR/mivo_demo"
bundle=$(find "$MIVO_BUILD_DIR/OrvandelLumivex_artefacts" -type d -name "Orvandel Lumivex.vst3" -print -quit 2>/dev/null || true)
kits=/usr/share/hydrogen/data/drumkits
groove="$MIVO_ROOT/tools/expansion/groove.mid"
expansion="Hydrogen Drums"
map="The Black Pearl 1.0"

if [ ! -x "$host" ] || [ ! -x "$tool" ] || [ -z "$bundle" ]; then
    echo "demo: the plug-in, the test host or the demo tool is not built in $MIVO_BUILD_DIR; run scripts/run.sh" >&2
    exit 1
fi

if [ ! -d "$kits" ]; then
    echo "demo: no drum kits in $kits; scripts/run.sh installs them (scripts/demo-packages.txt)" >&2
    exit 1
fi

demo_dir="$MIVO_BUILD_DIR/demo"
mkdir -p "$demo_dir"
state="$demo_dir/groove-state.bin"
wav="$demo_dir/groove.wav"
png="$demo_dir/groove.png"

echo "== Building the expansion \"$expansion\" from the Hydrogen drum kits"
"$tool" build-expansion --kits "$kits" --name "$expansion"

echo
echo "== Writing the plug-in's state with the sample map {EXP::$expansion}$map selected"
"$tool" write-state --map "{EXP::$expansion}$map" --out "$state"

echo
echo "== Playing $groove through $bundle"
echo "   as a host's offline bounce: that state restored, 48000 Hz, blocks of 512, from the first block on"
"$host" "$bundle" --rate 48000 --block 512 --load-state "$state" --offline --midi "$groove" --wav "$wav"

echo
echo "== Checking the render against the groove's notes"
"$tool" check --wav "$wav" --midi "$groove" --png "$png"

echo
echo "== Done"
echo "   render:  $wav"
echo "   picture: $png"
