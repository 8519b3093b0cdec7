#!/bin/sh
# Runs a Windows program under wine for the cross-build's tests (CMake's emulator):
#   wine-run.sh STATE_DIR PROGRAM [ARGUMENT...]
#   wine-run.sh STATE_DIR --end         (ends the prefix of the run)
# The prefix is $WINEPREFIX when it is set (scripts/windows makes a scratch one per run);
# otherwise one made with mktemp at the first use in STATE_DIR's run and removed by --end,
# which the tests' last step calls. Never ~/.wine. No display: console programs need none.
set -e
state=$1
shift
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and wine would ask to install them; no
# menu builder, which would make the user's desktop an entry for each shortcut made.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [ "$1" = --end ]; then
    [ -f "$state/prefix" ] || exit 0
    prefix=$(cat "$state/prefix")
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$state/prefix"
    exit 0
fi
if [ -z "$WINEPREFIX" ]; then
    mkdir -p "$state"
    exec 9>"$state/lock"
    flock 9
    if [ -f "$state/prefix" ] && [ -d "$(cat "$state/prefix")" ]; then
        WINEPREFIX=$(cat "$state/prefix")
    else
        WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/handicap-wine.XXXXXX")
        export WINEPREFIX
        wineboot -i >/dev/null 2>&1
        echo "$WINEPREFIX" >"$state/prefix"
    fi
    flock -u 9
    exec 9>&-
    export WINEPREFIX
fi
exec wine "$@"
