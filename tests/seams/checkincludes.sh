#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Checks the include graph of the format library's three parts, from the source tree:
#   checkincludes.sh SOURCE_DIR
# The format part includes only its own headers, the writing and the decode parts
# their own and the format part's; none includes a header of handler/ or tools/.
set -euo pipefail
icns=$1/icns
failed=0
check() { # part, the folders its quoted includes may come from...
    local part=$1
    shift
    local file header folder ok
    for file in "$icns/$part"/*.h "$icns/$part"/*.cpp; do
        while read -r header; do
            ok=false
            for folder in "$@"; do
                [ -e "$icns/$folder/$header" ] && ok=true
            done
            # The generated configuration header belongs to the format part.
            [ "$header" = buildconfig.h ] && [[ " $* " == *" format "* ]] && ok=true
            if ! $ok; then
                echo "${file#"$icns"/}: includes \"$header\", which is not in: $*"
                failed=1
            fi
        done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file" | grep -v '\.moc$' || true)
    done
}
check format format
check write write format
check decode decode format
[ $failed -eq 0 ] && echo "the include graph keeps the three parts apart"
exit $failed
