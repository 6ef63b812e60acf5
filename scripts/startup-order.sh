#!/usr/bin/env bash
# Writes cmake/plugin-startup.order: the functions of the plug-in that run while the creation probe
# loads the bundle and creates its instances (callgrind runs, under Xvfb when there is no display),
# in the order they lie in the module now: once with no expansion installed and once with one (built
# by mivo_demo from a few Hydrogen kits when the kits are installed), as users have it. Run it after a build
# when loading and creation have changed much (after scripts/plugin-identifiers.sh, whose list changes
# what creation runs); the next configure picks the list up.
# Usage: scripts/startup-order.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)" # absolute: callgrind names the module by its full path
probe="$build/bench/mivo_creation_probe"
bundle="$build/OrvandelLumivex_artefacts/RelWithDebInfo/VST3/Orvandel Lumivex.vst3"
module="$bundle/Contents/x86_64-linux/Orvandel Lumivex.so"
work="$(mktemp -d "${TMPDIR:-/tmp}/mivo-startup-order-XXXXXX")"
trap 'rm -rf "$work"' EXIT

launcher=()
[ -n "${DISPLAY:-}" ] || launcher=(xvfb-run -a)
kits=/usr/share/hydrogen/data/drumkits
# A few kits, so the expansion has several sample maps to list and sort, as installed ones have.
kit_options=()
while IFS= read -r kit; do
    kit_options+=(--kit "$(basename "$kit")")
done < <(find "$kits" -mindepth 2 -maxdepth 2 -name drumkit.xml -printf '%h\n' 2>/dev/null | sort | head -n 3)

# One probe run in a fresh home; with a second argument, an expansion is built into that home first.
profile() {
    local home="$work/$1"
    mkdir -p "$home/.config"
    if [ -n "${2:-}" ]; then
        HOME="$home" XDG_CONFIG_HOME="$home/.config" "$build/mivo_demo" build-expansion --kits "$kits" \
            "${kit_options[@]}" --name "Startup Drums" >"$work/$1-expansion.log" 2>&1 \
            || { tail -n 20 "$work/$1-expansion.log"; exit 1; }
    fi
    HOME="$home" XDG_CONFIG_HOME="$home/.config" MIVO_PROBE_SETTLE_MS=3000 "${launcher[@]}" \
        valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$1.out" "$probe" "$bundle" 3>/dev/null \
        2>"$work/$1-valgrind.log" || { tail -n 20 "$work/$1-valgrind.log"; exit 1; }
}

profile plain
if [ "${#kit_options[@]}" -gt 0 ] && [ -x "$build/mivo_demo" ]; then
    profile expansion with-kits
else
    echo "no Hydrogen kit or mivo_demo: the list follows a creation with no expansion installed" >&2
fi

# Every function callgrind saw run inside the module while it loaded and made the instances (names are
# written once per file, then by number). The probe dumps after each step (<name>.1, <name>.2, ...), one
# of them the first instance's first timer ticks (the first bank opening; three seconds, as callgrind is
# slow); the file without a number holds its teardown, which no host waits for.
dumps=()
for run in "$work"/*.out; do
    if [ -e "$run.1" ]; then dumps+=("$run".[0-9]*); else dumps+=("$run"); fi
done
awk -v module="$module" '
    /^c?ob=/ { id = $0; sub(/^c?ob=/, "", id); name = id; sub(/^\([0-9]+\) ?/, "", name); sub(/ .*/, "", id)
               if (name != "") objects[id] = name
               if ($0 ~ /^ob=/) current = objects[id]
               next }
    /^c?fn=/ { id = $0; sub(/^c?fn=/, "", id); name = id; sub(/^\([0-9]+\) ?/, "", name); sub(/ .*/, "", id)
               if (name != "") functions[id] = name
               if ($0 ~ /^fn=/ && current == module) print functions[id]
               next }' "${dumps[@]}" | sort -u > "$work/ran.txt"

# In the module's order, with every name at an address that ran (a constructor's or destructor's
# variants share one section under any of their names) and the function of a thunk that ran (the
# thunk lies in that function's section), without the static initialisers (the default script
# groups those already).
nm --defined-only "$module" | awk '$2 ~ /^[tTwW]$/ { print $1, $3 }' | sort > "$work/symbols.txt"
awk 'NR == FNR { ran[$0] = 1; next }
     { names[$1] = names[$1] " " $2; if ($2 in ran) hot[$1] = 1; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
     END { for (i = 1; i <= n; ++i) if (order[i] in hot) { count = split(names[order[i]], list, " ")
               for (j = 1; j <= count; ++j) if (list[j] !~ /^_GLOBAL__sub_I/) { print list[j]; target = list[j]
                   if (sub(/^_ZThn?[0-9]+_/, "_Z", target) || sub(/^_ZTvn?[0-9]+_n[0-9]+_/, "_Z", target)) print target } } }' \
    "$work/ran.txt" "$work/symbols.txt" > "$work/order.txt"

{
    cat <<'HEADER'
# The functions the plug-in runs while a host loads it and creates instances, in the order they lie in
# the module (cmake/Plugin.cmake places them together). Written by scripts/startup-order.sh from a
# callgrind run of the creation probe; a name that no longer exists is ignored, and a new function that
# is missing here only lies where it would without the list.
HEADER
    cat "$work/order.txt"
} > "$root/cmake/plugin-startup.order"
echo "$(wc -l < "$work/order.txt") functions written to cmake/plugin-startup.order"
