#!/usr/bin/env bash
# readme-quotes.sh <source dir> <file>...
# The README quotes each <file> whole, so that what it shows is what the tests build: a
# line "<!-- quote: <file> -->" and then a fenced code block equal to the file.
set -euo pipefail
cd "$1"
shift

status=0
for file in "$@"; do
    quoted=$(awk -v marker="<!-- quote: $file -->" '
        $0 == marker { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```$/ { exit }
        found == 2 { print }
    ' README.md)
    if [ -z "$quoted" ]; then
        echo "FAIL README.md does not quote $file"
        status=1
    elif ! diff -u --label "$file" --label "README.md's quote" "$file" - <<<"$quoted"; then
        echo "FAIL README.md's quote of $file differs from the file"
        status=1
    else
        echo "ok   $file"
    fi
done
exit $status
