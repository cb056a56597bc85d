#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Checks in the built binaries that each program holds only the libraries it may:
#   checkbinaries.sh DECODE.a WRITE.a TOOL ICONENGINE [THUMBNAILER]
# The tool holds no function of the decode library and does not need OpenJPEG (it
# may need libdeflate, with which the writing library compresses its PNG streams); the
# icon engine and the KDE thumbnailer hold no function of the decode or the writing
# library and need neither OpenJPEG nor libdeflate.
set -euo pipefail
decode=$1 write=$2 tool=$3 iconengine=$4 thumbnailer=${5:-}

# The functions a static library defines (strong text symbols: inline functions of
# Qt's headers are weak and may be in every binary).
functions() { nm -C --defined-only "$1" 2>/dev/null | awk '$2 == "T" { $1 = ""; $2 = ""; print substr($0, 3) }' | sort -u; }
decodeFunctions=$(functions "$decode")
writeFunctions=$(functions "$write")
[ -n "$decodeFunctions" ] && [ -n "$writeFunctions" ] || { echo "no functions found in the libraries"; exit 1; }

failed=0
holdsNone() { # binary, label, function list
    local found
    found=$(comm -12 <(functions "$1") <(printf '%s\n' "$3"))
    if [ -n "$found" ]; then
        echo "$1 holds functions of the $2 library:"
        printf '%s\n' "$found" | head -20 | sed 's/^/  /'
        failed=1
    fi
}
needsNone() { # binary, library names...
    local binary=$1
    shift
    local lib
    for lib in "$@"; do
        if readelf -d "$binary" | grep NEEDED | grep -q "$lib"; then
            echo "$binary needs $lib"
            failed=1
        fi
    done
}

holdsNone "$tool" decode "$decodeFunctions"
needsNone "$tool" libopenjp2
holdsNone "$iconengine" decode "$decodeFunctions"
holdsNone "$iconengine" writing "$writeFunctions"
needsNone "$iconengine" libopenjp2 libdeflate
if [ -n "$thumbnailer" ]; then
    holdsNone "$thumbnailer" decode "$decodeFunctions"
    holdsNone "$thumbnailer" writing "$writeFunctions"
    needsNone "$thumbnailer" libopenjp2 libdeflate
fi
[ $failed -eq 0 ] && echo "the tool, the icon engine and the thumbnailer hold no decoder"
exit $failed
