#!/bin/sh
# A program is one folder and a line of programs.txt: on a copy of this tree, a third program
# made as a new one would be made (houndcap's folder copied under a new name, its namespace and
# name changed to the new ones, and a line added to programs.txt) must build and pass the whole
# suite, and take its place beside the others in the install and the manual; the uninstall
# takes it out again with the rest.
# Usage: tests/scripts/third_program_test.sh  (KEEP=1 keeps the copy)
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
[ "${KEEP:-}" = 1 ] || trap 'rm -rf "$work"' EXIT
copy="$work/handicappers"
. "$src/scripts/deps.sh"
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=$((failed + 1))
}

# What a clone of this tree would hold: the files git tracks or would add, as they are now.
mkdir "$copy"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' files |
    tar -c --null -T - -f -) | tar -x -C "$copy" -f -
cd "$copy"

# whipcap, in whippet/: houndcap's folder under the new names. Its files named after the
# program carry the new name; its code, the new namespace.
cp -R hound whippet
find whippet -depth -name '*houndcap*' | while read -r f; do
    mv "$f" "$(dirname "$f")/$(basename "$f" | sed 's/houndcap/whipcap/g')"
done
find whippet -type f | while read -r f; do
    case "$f" in *.scr) continue ;; esac
    sed -i 's/\bhoundcap\b/whipcap/g; s/\bhound\b/whippet/g' "$f"
done
echo "whipcap whippet" >>programs.txt

dir=build
echo "Building the tree with whipcap in $copy/$dir/ ..."
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DHANDICAP_BENCHMARKS=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$dir" -j"$(build_jobs)" >"$work/build.log" 2>&1 ||
    { grep -E -B2 -A6 "error|Error" "$work/build.log" | tail -40 >&2; exit 1; }
grep -q 'warning:' "$work/build.log" && fail "the build has warnings: $(grep -c 'warning:' "$work/build.log")"
[ -x "$dir/whipcap" ] || fail "no $dir/whipcap"
[ "$("$dir/whipcap" --version)" = "whipcap $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")" ] ||
    fail "whipcap --version says '$("$dir/whipcap" --version)'"

# The whole suite, whipcap's share of it included.
echo "Running every test ..."
if ! (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$(build_jobs)" --timeout 120) >"$work/ctest.log" 2>&1; then
    grep -E -A40 '\*\*\*Failed|\*\*\*Timeout|\(Failed\)|\(Timeout\)' "$work/ctest.log" | head -120 >&2
    fail "the suite failed with whipcap"
fi
# What goes through every program goes through whipcap: the benchmarks list it, and it rates
# its own sample card.
for bench in in_process_bench terminal_bench card_bench rate_bench; do
    "$dir/bench/$bench" --benchmark_list_tests 2>/dev/null | grep -q '/whipcap/\|/whipcap$' ||
        fail "$bench has no benchmark of whipcap"
done
"$dir/whipcap" --rate whippet/samples/whipcap-card.csv >"$work/rated.txt" 2>&1 ||
    fail "whipcap does not rate its sample card: $(cat "$work/rated.txt")"
# Its manual page and its sample card in the install; and the uninstall takes everything out
# again (in this copy, whose install manifest is its own).
stage="$work/stage"
cmake --install "$dir" --prefix "$stage/usr" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "the install failed"; }
[ -x "$stage/usr/bin/whipcap" ] || fail "the install has no whipcap"
[ -f "$stage/usr/share/man/man1/whipcap.1.gz" ] || fail "the install has no manual page of whipcap"
[ -f "$stage/usr/share/doc/handicappers/examples/whipcap-card.csv" ] || fail "the install has no whipcap-card.csv"
zcat "$stage/usr/share/man/man1/houndcap.1.gz" | grep -q 'whipcap' ||
    fail "houndcap's manual page does not name whipcap among the others"
cmake --build "$dir" --target uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall failed"; }
left=$(find "$stage" -type f -o -type l)
[ -z "$left" ] || fail "the uninstall left: $left"
[ ! -e "$stage/usr/share/doc/handicappers" ] || fail "the uninstall left the package's own folder"

if [ "$failed" = 0 ]; then
    echo "third program: whipcap builds, passes every test ($(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$work/ctest.log") of them), installs and uninstalls"
fi
[ "$failed" = 0 ]
