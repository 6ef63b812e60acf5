#!/bin/sh
# Compiler launcher of the header check: runs the compile command it is given for syntax only, which
# generates no code, and leaves the empty object file the build waits for.
set -e
out=""
previous=""
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
        out="$argument"
    fi
    previous="$argument"
done
"$@" -fsyntax-only
: >"$out"
