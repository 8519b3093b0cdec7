#!/bin/sh
# Both formatters' checks of the manual pages: tests/package/man_lint.sh PAGE...
# mandoc reports style faults, groff (what man uses) what it cannot format.
set -eu
status=0
for page in "$@"; do
    mandoc -T lint -W style "$page" || status=1
    out=$(groff -ww -z -man -t "$page" 2>&1) || status=1
    [ -z "$out" ] || { echo "$out"; status=1; }
done
[ "$status" = 0 ] && echo "manual pages: no fault in $#"
exit "$status"
