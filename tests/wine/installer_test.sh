#!/bin/sh
# The Windows installer under wine, run as an administrator runs it silently: installed (with
# the folder added to the user's PATH and without), both installed programs run, from the
# folder and from the PATH, and removed again, leaving nothing of it: no file, no Start-menu
# entry, no registry key and the user's PATH as it was, byte for byte.
#   installer_test.sh INSTALLER LINUX_PROGRAMS_FOLDER PROGRAM...
# In a wine prefix of its own, made here and removed at the end. One line a check on standard
# output; the first that fails ends the run with status 1.
set -eu
installer=$1
linux=$2
shift 2
programs=$*

# Wine's menu builder would give the desktop of the user running the test an entry for each
# shortcut: it is left out.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/handicap-installer.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
scratch=$(mktemp -d "${TMPDIR:-/tmp}/handicap-installer-files.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$scratch"' EXIT
wineboot -i >/dev/null 2>&1
wineserver -w

folder="$WINEPREFIX/drive_c/Program Files/Handicappers"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Handicappers"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Handicappers'

fail() {
    printf "FAILED: %s\n" "$*"
    exit 1
}
ok() { printf "ok: %s\n" "$*"; }

# The user's PATH in the registry, or "(none)".
user_path() {
    wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Path *REG_[A-Z_]*SZ *//p' | grep . || echo "(none)"
}
# Every file and folder of the prefix's drive, but the uninstaller's own empty folder in Temp,
# which it runs from to take out its own folder (NSIS's way; Windows clears Temp).
files() {
    (cd "$WINEPREFIX/drive_c" && find . | grep -v '/Temp/~nsu[A-Za-z0-9]*\.tmp$' | LC_ALL=C sort)
}

install() {
    wine "$installer" /S "$@" || fail "the installer ended with status $?"
    wineserver -w
}
uninstall() {
    wine "C:\\Program Files\\Handicappers\\Uninstall.exe" /S || fail "the uninstaller failed"
    # It runs on from a copy of itself in Temp; every process of the prefix has ended here.
    wineserver -w
}

check_installed() {
    for p in $programs; do
        [ -f "$folder/$p.exe" ] || fail "no $p.exe in Program Files\\Handicappers"
        [ -f "$folder/$p-manual.txt" ] || fail "no $p-manual.txt"
        [ -f "$menu/$p.lnk" ] || fail "no Start-menu entry for $p"
        # The entry starts the program itself, the console's only process (which it makes
        # 80 x 25), so that its farewell waits for a key before the window closes.
        strings -a "$menu/$p.lnk" | grep -qxF "C:\\Program Files\\Handicappers\\$p.exe" ||
            fail "the Start-menu entry of $p does not start $p.exe"
        [ -f "$folder/samples/$p-card.csv" ] || fail "no sample card of $p"
    done
    for f in README-Windows.txt guide.txt LICENSE.txt Uninstall.exe; do
        [ -f "$folder/$f" ] || fail "no $f in Program Files\\Handicappers"
    done
    [ -f "$menu/Read me.lnk" ] || fail "no Start-menu entry for README-Windows.txt"
    wine reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"
    ok "installed: $(ls "$folder" | tr '\n' ' ')"
}

# Both programs as installed: their version, and a sample card rated as on Linux.
run_installed() {
    for p in $programs; do
        version=$(wine "C:\\Program Files\\Handicappers\\$p.exe" --version | tr -d '\r')
        [ "$version" = "$("$linux/$p" --version)" ] || fail "$p.exe --version said '$version'"
        wine "C:\\Program Files\\Handicappers\\$p.exe" --rate \
            "C:\\Program Files\\Handicappers\\samples\\$p-card.csv" --format csv >"$scratch/windows"
        "$linux/$p" --rate "$folder/samples/$p-card.csv" --format csv >"$scratch/linux"
        cmp -s "$scratch/windows" "$scratch/linux" || fail "$p.exe rated its sample card otherwise"
        ok "$p.exe runs from Program Files and rates its sample card as on Linux"
    done
}

check_removed() {
    [ ! -e "$folder" ] || fail "Program Files\\Handicappers is left: $(ls -R "$folder")"
    [ ! -e "$menu" ] || fail "the Start-menu folder is left: $(ls "$menu")"
    ! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is left"
    files >"$scratch/after"
    diff "$scratch/before" "$scratch/after" >"$scratch/diff" || fail "files left: $(cat "$scratch/diff")"
    # Nothing of it in the registry (wine writes it to disk as its server ends).
    if grep -il 'handicappers\|harncap\|houndcap' "$WINEPREFIX"/*.reg; then
        fail "the registry still names it: $(grep -i 'handicappers\|harncap\|houndcap' "$WINEPREFIX"/*.reg)"
    fi
    ok "removed, leaving no file, Start-menu entry or registry key"
}

files >"$scratch/before"

# Without /PATH: the PATH is not touched.
path_before=$(user_path)
install
check_installed
[ "$(user_path)" = "$path_before" ] || fail "the PATH changed without /PATH: $(user_path)"
ok "without /PATH the user's PATH is as it was ($path_before)"
run_installed
uninstall
check_removed

# With /PATH where the user has no PATH of their own: made, then taken out again.
install /PATH
[ "$(user_path)" = 'C:\Program Files\Handicappers' ] || fail "PATH after /PATH: $(user_path)"
for p in $programs; do
    version=$(wine cmd /c "$p --version" | tr -d '\r')
    [ "$version" = "$("$linux/$p" --version)" ] || fail "$p from the PATH said '$version'"
done
ok "/PATH made the user's PATH, and both programs start from it"
uninstall
[ "$(user_path)" = "(none)" ] || fail "PATH left after the uninstall: $(user_path)"
check_removed

# With /PATH where the user has one: appended to, and given back as it was.
own='C:\Tools;%USERPROFILE%\bin'
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$own" /f >/dev/null 2>&1
wineserver -w
files >"$scratch/before"
install /PATH
[ "$(user_path)" = "$own;C:\\Program Files\\Handicappers" ] || fail "PATH after /PATH: $(user_path)"
ok "/PATH added the folder at the end of the user's own PATH"
uninstall
[ "$(user_path)" = "$own" ] || fail "the user's PATH is not as it was: $(user_path)"
ok "the user's own PATH is given back as it was: $own"
check_removed

# A PATH longer than the installer's strings hold is left as it is, never cut short; and one
# just short of them too, which the folder would make too long.
for length in 1100 990; do
    long="C:\\Tools"
    while [ ${#long} -lt "$length" ]; do long="$long;C:\\Tools"; done
    wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long" /f >/dev/null 2>&1
    wineserver -w
    install /PATH
    [ "$(user_path)" = "$long" ] || fail "a PATH of ${#long} characters was changed to $(user_path)"
    check_installed
    uninstall
    [ "$(user_path)" = "$long" ] || fail "a PATH of ${#long} characters was changed by the uninstall"
    ok "a PATH of ${#long} characters is left as it was, by the installer and the uninstaller"
    check_removed
done
