#!/bin/sh
# The README's two commands in its order, on a fresh copy of this tree, as a new user runs
# them: scripts/run, which without a terminal stops at the terminal check once it has built;
# a source changed; scripts/test, which must rebuild it and run every test; another change;
# scripts/run again, which must rebuild the programs and leave scripts/test's cache as it was;
# a third, and scripts/run rating a card as JSON, whose standard output is the JSON alone.
# The whole of scripts/test runs once, in the copy: .ci/run runs this in its place.
# Usage: tests/scripts/setup_order_test.sh  (KEEP=1 keeps the copy)
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
# Left of mode 0700, as mktemp makes it: the tests that act as other users make folders of
# their own that those users can reach, wherever the tree is.
[ "${KEEP:-}" = 1 ] || trap 'rm -rf "$work"' EXIT
copy="$work/handicappers"
passed=0
failed=0
# check WHAT COMMAND...: a check of the run, counted and reported when it fails.
check() {
    what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $what" >&2
        failed=$((failed + 1))
    fi
}
quiet() { "$@" >/dev/null 2>&1; }
step() { printf '\n=== %s\n' "$*"; }

# What a clone of this tree would hold: the files git tracks or would add, as they are now.
mkdir "$copy"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' files |
    tar -c --null -T - -f -) | tar -x -C "$copy" -f -
cd "$copy"
# A repository of its own, so that what the runs leave in the tree shows as git sees it.
git init -q && git add -A && git -c user.name=ci -c user.email=ci@example.org commit -qm copy

# What apt and dpkg write as they install, which belongs in build/packages.log.
apt_lines='^(Get:[0-9]|Selecting previously unselected|Preparing to unpack|Unpacking|Setting up) '

# No controlling terminal, as in CI or a detached session.
run_without_terminal() { setsid -w scripts/run "$1" </dev/null >"$2" 2>&1 || echo $? >"$2.status"; }
has() { grep -q "$1" "$2"; }                   # TEXT FILE: a binary holds the text
helps() { build/harncap --help | grep -q "$1"; } # TEXT: harncap's help shows it
change_description() { # FROM TO: the text --help shows on its second line
    sed -i "s/\(\.description = \"[^\"]*\)$1\"/\1$2\"/" harness/edition.cpp
    grep -q "$2\"" harness/edition.cpp || { echo "cannot change harness/edition.cpp" >&2; exit 1; }
    # The tests hold --help to its fixtures: they change with it.
    sed -i "2s/$1\$/$2/" tests/fixtures/harncap-help.txt tests/fixtures/harncap-help-windows.txt
}

step "scripts/run on the fresh copy"
run_without_terminal harncap "$work/run1.log"
cat "$work/run1.log"
check "scripts/run stops at the terminal check" [ "$(cat "$work/run1.log".status 2>/dev/null)" = 2 ]
check "scripts/run says there is no terminal" grep -q "^harncap: not running in a terminal" "$work/run1.log"
check "scripts/run shows its progress line" \
    grep -qx "Building harncap and houndcap in build/ ... done" "$work/run1.log"
# On a fresh machine the package installer speaks first; after it, only those two lines.
check "scripts/run shows nothing of the compiler" \
    [ "$(sed -n '/^Building harncap/,$p' "$work/run1.log" | wc -l)" = 2 ]
check "scripts/run shows no compiler line" sh -c "! grep -qE '^\\[ *[0-9]+%\\]|warning:|error:' \"\$1\"" sh "$work/run1.log"
# The package installer, where it had to run, says one line too; apt's words are in its log.
check "scripts/run shows one line of the package installer at most" \
    [ "$(sed -n '/^Building harncap/q;p' "$work/run1.log" | grep -vc '^Installing .* done$')" = 0 ]
check "scripts/run shows nothing of apt or dpkg" sh -c "! grep -qE '$apt_lines' \"\$1\"" sh "$work/run1.log"
check "scripts/run leaves build/harncap" [ -x build/harncap ]
check "scripts/run leaves build/houndcap" [ -x build/houndcap ]

step "a source changed, then scripts/test"
change_description "" " (first change)"
{ scripts/test 2>&1 && echo 0 >"$work/test.status" || echo $? >"$work/test.status"; } | tee "$work/test.log"
total=$(cd build && ctest -N | sed -n 's/^Total Tests: //p')
check "scripts/test passes" [ "$(cat "$work/test.status")" = 0 ]
check "scripts/test runs all $total tests" \
    grep -q "^Running the tests in build/ ... done: $total tests" "$work/test.log"
check "ctest's own output is in build/tests.log" \
    grep -q "tests passed, 0 tests failed out of $total$" build/tests.log
# Quiet where it passes: a line a stage (the package installer's, where it had to run), none
# wider than the terminal.
check "scripts/test says a line a stage" \
    [ "$(grep -vc '^Installing .* done$' "$work/test.log")" -le 7 ]
check "scripts/test writes no line wider than 80 columns" \
    sh -c "! awk 'length > 80 { found = 1 } END { exit !found }' \"\$1\"" sh "$work/test.log"
check "build/harncap is built from the changed tree" helps "(first change)"
check "the unit tests are built from the changed tree" has "(first change)" build/tests/unit_tests
# Nothing written into the tree but the build folders, which git ignores, and the change.
check "scripts/test leaves the tree as it was" \
    sh -c '[ -z "$(git status --porcelain -- . ":!harness/edition.cpp" ":!tests/fixtures/harncap-help*.txt")" ]'
check "scripts/test shows nothing of apt or dpkg" sh -c "! grep -qE '$apt_lines' \"\$1\"" sh "$work/test.log"
check "scripts/test shows the fuzz build's progress line" \
    grep -qx "Building the fuzz targets in build-fuzz/ ... done" "$work/test.log"
check "scripts/test shows the fuzzing's line" \
    grep -qE "^Fuzzing [0-9]+ targets in build-fuzz/ for [0-9]+ s ... done: [0-9]+ inputs, no fault$" "$work/test.log"

step "another change, then scripts/run again"
cp build/CMakeCache.txt "$work/cache.after-test"
change_description " (first change)" " (second change)"
run_without_terminal houndcap "$work/run2.log"
cat "$work/run2.log"
check "scripts/run stops at the terminal check" [ "$(cat "$work/run2.log".status 2>/dev/null)" = 2 ]
check "scripts/run says there is no terminal" grep -q "^houndcap: not running in a terminal" "$work/run2.log"
check "scripts/run houndcap rebuilds build/harncap too" helps "(second change)"
check "scripts/run leaves scripts/test's cache as it was" cmp -s "$work/cache.after-test" build/CMakeCache.txt
# scripts/test's build step takes the change into the tests.
check "the unit tests build after scripts/run" quiet cmake --build build --target unit_tests
check "the unit tests are rebuilt after scripts/run" has "(second change)" build/tests/unit_tests

step "a third change, then scripts/run of a card as JSON"
change_description " (second change)" " (third change)"
scripts/run harncap --rate harness/samples/harncap-card.csv --format json \
    >"$work/rate.json" 2>"$work/rate.err" || echo $? >"$work/rate.status"
check "scripts/run --rate exits 0" [ ! -e "$work/rate.status" ]
check "scripts/run --rate rebuilds first, saying so on standard error" \
    grep -qx "Building harncap and houndcap in build/ ... done" "$work/rate.err"
check "scripts/run --rate writes the JSON alone on standard output" \
    sh -c '[ "$(head -c 1 "$1")" = "{" ] && ! grep -q "^Building" "$1"' sh "$work/rate.json"
if command -v python3 >/dev/null 2>&1; then
    check "the JSON parses" python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/rate.json"
fi
check "build/harncap is built from the third change" helps "(third change)"

echo "setup_order: $passed passed, $failed failed"
[ "$failed" = 0 ]
