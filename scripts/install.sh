#!/usr/bin/env bash
# Builds the product and installs it where Linux hosts look for it.
#
#   scripts/install.sh            for the user who runs it: the VST3 bundle into ~/.vst3, the
#                                 Standalone into ~/.local/bin/orvandel-lumivex (no root needed
#                                 once the build dependencies are there)
#   scripts/install.sh --system   for every user: /usr/lib/vst3 and /usr/bin (as root)
#   scripts/install.sh --prefix P for every user below P: P/lib/vst3 and P/bin
#
# `cmake --install build` does the same for a build that is already there; `cpack -G DEB` in
# build/ makes the Debian package (the bundle under /usr/lib/vst3, the Standalone under /usr/bin).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# The user's own install is the one into ~/.local (the bundle then goes to ~/.vst3).
prefix=(--prefix "$HOME/.local")
case "${1:-}" in
    "") ;;
    --system) prefix=(--prefix /usr) ;;
    --prefix)
        [ -n "${2:-}" ] || { echo "install: --prefix needs a folder" >&2; exit 2; }
        prefix=(--prefix "$2") ;;
    *) echo "usage: scripts/install.sh [--system | --prefix FOLDER]" >&2; exit 2 ;;
esac

"$MIVO_ROOT/scripts/install-deps.sh"
MIVO_BUILD_TARGETS=(OrvandelLumivex_VST3 OrvandelLumivex_Standalone)
mivo_configure_and_build
cmake --install "$MIVO_BUILD_DIR" "${prefix[@]}"
