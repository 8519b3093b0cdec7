#!/bin/sh
# The README's two commands in its order, on a fresh copy of this tree, as a new user runs
# them: scripts/run, which without a terminal stops at the terminal check once it has built;
# a source changed; scripts/test, which must rebuild it and run every test; another change;
# scripts/run again, which must rebuild the programs and leave scripts/test's cache as it was.
# The whole of scripts/test runs once, in the copy: .ci/run runs this in its place.
# Usage: tests/scripts/setup_order_test.sh  (KEEP=1 keeps the copy)
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
[ "${KEEP:-}" = 1 ] || trap 'rm -rf "$work"' EXIT
copy="$work/handicappers"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { printf '\n=== %s\n' "$*"; }

# What a clone of this tree would hold: the files git tracks or would add, as they are now.
mkdir "$copy"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' files |
    tar -c --null -T - -f -) | tar -x -C "$copy" -f -
cd "$copy"

# No controlling terminal, as in CI or a detached session.
run_without_terminal() { setsid -w scripts/run "$1" </dev/null >"$2" 2>&1 || echo $? >"$2.status"; }
change_description() { # FROM TO: the text --help shows on its second line
    sed -i "s/\(\.description = \"[^\"]*\)$1\"/\1$2\"/" harness/edition.cpp
    grep -q "$2\"" harness/edition.cpp || { echo "cannot change harness/edition.cpp" >&2; exit 1; }
}

step "scripts/run on the fresh copy"
run_without_terminal harncap run1.log
cat run1.log
[ "$(cat run1.log.status 2>/dev/null)" = 2 ] || fail "scripts/run did not stop at the terminal check"
grep -q "^harncap: not running in a terminal" run1.log || fail "no terminal message"
grep -q "^Building harncap and houndcap in build/ ... done$" run1.log || fail "no progress line"
[ "$(wc -l <run1.log)" = 2 ] || fail "scripts/run showed more than its progress line"
[ -x build/harncap ] && [ -x build/houndcap ] || fail "build/harncap and build/houndcap missing"

step "a source changed, then scripts/test"
change_description "" " (first change)"
{ scripts/test 2>&1 && echo 0 >test.status || echo $? >test.status; } | tee test.log
[ "$(cat test.status)" = 0 ] || fail "scripts/test failed"
total=$(cd build && ctest -N | sed -n 's/^Total Tests: //p')
grep -q "tests passed, 0 tests failed out of $total$" test.log ||
    fail "scripts/test did not run all $total tests"
build/harncap --help | grep -q "(first change)" || fail "build/harncap is older than the tree"
grep -q "(first change)" build/tests/unit_tests || fail "the unit tests are older than the tree"

step "another change, then scripts/run again"
cp build/CMakeCache.txt cache.after-test
change_description " (first change)" " (second change)"
run_without_terminal houndcap run2.log
cat run2.log
[ "$(cat run2.log.status 2>/dev/null)" = 2 ] || fail "scripts/run did not stop at the terminal check"
grep -q "^houndcap: not running in a terminal" run2.log || fail "no terminal message"
build/harncap --help | grep -q "(second change)" || fail "scripts/run houndcap left build/harncap old"
cmp -s cache.after-test build/CMakeCache.txt || fail "scripts/run changed scripts/test's cache"
# scripts/test's build step takes the change into the tests.
cmake --build build --target unit_tests >/dev/null
grep -q "(second change)" build/tests/unit_tests || fail "the unit tests were not rebuilt"

[ "$failures" = 0 ] || exit 1
echo "set-up order: scripts/run, scripts/test, scripts/run each built the tree as it was"
