#!/usr/bin/env bash
# Writes cmake/plugin-identifiers.txt: the names the VST3 module makes identifiers of while a host loads
# it and creates instances (recorded by tools/identifiers/ with a fresh home folder, under Xvfb when
# there is no display), which the module pools before anything else. Run it after a build when loading
# and creation have changed much, before scripts/startup-order.sh (the list changes what creation runs);
# the next build embeds it. A stale list costs only time.
# Usage: scripts/plugin-identifiers.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cmake --build "$build" --target mivo_identifier_names >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/mivo-identifiers-XXXXXX")"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home/.config"
launcher=()
[ -n "${DISPLAY:-}" ] || launcher=(xvfb-run -a)
cd "$work"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "${launcher[@]}" \
    "$build/tools/mivo_identifier_names" "$root/cmake/plugin-identifiers.txt"
