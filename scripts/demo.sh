#!/usr/bin/env bash
# The product's main job: builds the demo expansion from the Hydrogen drum kits into the
# plug-in's expansions folder, plays the demo groove through the plug-in in the test host with
# one kit's sample map selected and a delay and a reverb in the effect slots, plays it again
# without effects, and checks and draws both into build/demo/; then opens the plug-in's editor
# with that state in the test host and writes the interface's screenshot and the preset page's beside them.
# Builds nothing itself (scripts/run.sh builds first).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# A command that fails ends the run and names the step it belongs to.
step="checking what is built"
trap 'echo "demo: the step \"$step\" failed" >&2' ERR

host="$MIVO_BUILD_DIR/tools/mivo_vst3host"
tool="$MIVO_BUILD_DIR/mivo_demo"
bundle=$(find "$MIVO_BUILD_DIR/OrvandelLumivex_artefacts" -type d -name "Orvandel Lumivex.vst3" -print -quit 2>/dev/null || true)
kits=/usr/share/hydrogen/data/drumkits
groove="$MIVO_ROOT/tools/expansion/groove.mid"
expansion="Hydrogen Drums"
map="The Black Pearl 1.0"
# The effect slots in order, with parameter values by the effects' own ids.
effects=(--effect "Delay:Time=8,Mix=0.3,Feedback=0.45"
         --effect "Reverb:Mix=0.45,Size=0.9,Damping=0.3,Width=0.9")
tail=4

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
dry_state="$demo_dir/groove-state-dry.bin"
wav="$demo_dir/groove.wav"
dry_wav="$demo_dir/groove-dry.wav"
png="$demo_dir/groove.png"
editor_png="$demo_dir/editor.png"
page_png="$demo_dir/preset-page.png"
editor_steps="$demo_dir/editor-steps.txt"

step="building the expansion"
echo "== Building the expansion \"$expansion\" from the Hydrogen drum kits"
# The demo's own expansion, from every kit: a run after the first replaces it whole.
"$tool" build-expansion --kits "$kits" --name "$expansion" --replace

step="writing the states"
echo
echo "== Writing the plug-in's state with the sample map {EXP::$expansion}$map selected and effects in the slots"
"$tool" write-state --map "{EXP::$expansion}$map" "${effects[@]}" --out "$state"
echo "   and the same without effects"
"$tool" write-state --map "{EXP::$expansion}$map" --out "$dry_state"

step="playing the groove"
echo
echo "== Playing $groove through $bundle"
echo "   as a host's offline bounce: that state restored, 48000 Hz, blocks of 512, from the first block on, $tail s after the last note"
"$host" "$bundle" --rate 48000 --block 512 --load-state "$state" --offline --midi "$groove" --tail "$tail" --wav "$wav"
echo "   and dry"
"$host" "$bundle" --rate 48000 --block 512 --load-state "$dry_state" --offline --midi "$groove" --tail "$tail" --wav "$dry_wav"

step="checking the renders"
echo
echo "== Checking the renders against the groove's notes and each other"
"$tool" check --wav "$wav" --dry "$dry_wav" --state "$dry_state" --block 512 --midi "$groove" --png "$png"

step="opening the editor"
echo
echo "== Opening the editor with that state and taking the interface's screenshot"
# The editor needs a display: a virtual one when there is none.
display=()
if [ -z "${DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
# The host fails at a request the editor cannot answer; a wait that ran out, a script error or
# a message over the interface fails the demo too: the pictures would not show the editor at work.
printf '%s\n' "wait 500" "until 3000 overlay = -" "probe errors" "probe screenshot $editor_png" \
    "probe click BrowserButton" "until 3000 value BrowserButton = 1.0" "wait 500" "probe layout BrowserPage" \
    "probe screenshot $page_png" > "$editor_steps"
editor_run="$demo_dir/editor-run.txt"
editor_rc=0
"${display[@]}" "$host" "$bundle" --rate 48000 --block 512 --load-state "$state" --editor --ui "$editor_steps" --seconds 0.5 \
    > "$editor_run" || editor_rc=$?
grep -E "^(editor|probe|until|rendered|error)" "$editor_run" || true
# The first wait that ran out is the cause the steps after it show.
unmet=$(grep -m1 "(timed out)$" "$editor_run" || true)
if [ -n "$unmet" ]; then
    wanted=${unmet#until: }
    answer=${wanted#* -> }
    echo "demo: the editor's wait for \"${wanted%% -> *}\" ran out; it answered \"${answer% (timed out)}\"" >&2
    exit 1
fi
if [ "$editor_rc" -ne 0 ]; then
    echo "demo: the editor's run failed: $(grep -m1 "^error: " "$editor_run" || echo "exit status $editor_rc")" >&2
    exit 1
fi
if ! grep -qx "probe: errors -> 0" "$editor_run"; then
    echo "demo: the interface reported script errors: $(grep -m1 "^probe: errors -> " "$editor_run")" >&2
    exit 1
fi
if [ ! -s "$editor_png" ]; then
    echo "demo: the editor's screenshot was not written" >&2
    exit 1
fi
if [ ! -s "$page_png" ]; then
    echo "demo: the preset page's screenshot was not written" >&2
    exit 1
fi
# The README shows the editor as this run drew it.
cp "$editor_png" "$MIVO_ROOT/docs/editor.png"

echo
echo "== Done"
echo "   render:  $wav (dry: $dry_wav)"
echo "   picture: $png"
echo "   editor:  $editor_png (and docs/editor.png)"
echo "   presets: $page_png"
