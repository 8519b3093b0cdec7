#!/bin/sh
# The hint scripts/deps.sh prints for missing packages works as printed, for a user who is not
# root: with sudo where sudo exists, as root's command where it does not; and it is the command
# root itself runs, which shows one line of progress and keeps apt's words in a log.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A PATH with only what the check needs, a user id that is not root, and stand-ins for sudo
# and apt-get that record what they were asked.
bin="$work/bin"
mkdir "$bin"
for tool in dpkg-query grep sh sed awk mkdir tail cmp cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
printf '#!/bin/sh\necho "sudo $*" >>"%s/asked"\n"$@"\n' "$work" >"$work/sudo"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/asked"\n' "$work" >"$bin/apt-get"
chmod +x "$bin/id" "$work/sudo" "$bin/apt-get"

for sudo in without with; do
    [ "$sudo" = with ] && ln -sf "$work/sudo" "$bin/sudo"
    if out=$(cd "$root" && PATH="$bin" sh -c '. scripts/deps.sh; ensure_packages dpkg no-such-package' 2>&1); then
        fail "$sudo sudo: a missing package went unnoticed"
    fi
    echo "$out"
    echo "$out" | grep -qx "These Debian packages are missing: no-such-package" ||
        fail "$sudo sudo: the missing package is not named alone"
    command=$(echo "$out" | sed -n 's/^    //p')
    case "$sudo:$command" in
        without:"apt-get "* | with:"sudo apt-get "*) ;;
        *) fail "$sudo sudo: the command is '$command'" ;;
    esac
    # Run as printed, it updates the package lists and installs the package.
    rm -f "$work/asked"
    PATH="$bin" sh -c "$command" || fail "$sudo sudo: the command failed"
    grep -q "^apt-get update$" "$work/asked" || fail "$sudo sudo: no apt-get update"
    grep -q "^apt-get install -y --no-install-recommends no-such-package$" "$work/asked" ||
        fail "$sudo sudo: no install"
    [ "$sudo" = without ] && cp "$work/asked" "$work/asked.hint"
done

# Root: the same commands, apt's output in the log beside the build log, one line on the
# terminal. The stand-in talks as apt does, and reports progress where it is asked to.
rm -f "$bin/sudo"
printf '#!/bin/sh\necho 0\n' >"$bin/id"
cat >"$bin/apt-get" <<STANDIN
#!/bin/sh
echo "apt-get \$*" >>"$work/asked"
echo "Reading package lists... Done"
echo "Selecting previously unselected package \$*." >&2
case "\$*" in *APT::Status-Fd=3*) echo "pmstatus:no-such-package:50.0000:Installing" >&3 ;; esac
exit \${APT_STATUS:-0}
STANDIN
as_root() {
    (cd "$root" && PATH="$bin" BUILD_DIR="$work/build" APT_STATUS="$1" \
        sh -c '. scripts/deps.sh; ensure_packages dpkg no-such-package' 2>&1)
}
rm -f "$work/asked"
out=$(as_root 0) || fail "root: the install failed"
echo "$out"
[ "$out" = "Installing no-such-package ... done" ] || fail "root: more than one line of progress"
grep -q "^Selecting previously unselected package" "$work/build/packages.log" ||
    fail "root: apt's output is not in build/packages.log"
sed 's/ -o APT::Status-Fd=3//' "$work/asked" | cmp -s - "$work/asked.hint" ||
    fail "root ran '$(cat "$work/asked")', the hint says '$(cat "$work/asked.hint")'"

# A failed install: its end shown, and where the rest is.
out=$(as_root 100) && fail "root: a failed install went unnoticed"
echo "$out"
echo "$out" | grep -q "^Installing no-such-package ... failed:$" || fail "root: no failure said"
echo "$out" | grep -q "^Selecting previously unselected package" || fail "root: apt's words not shown"
echo "$out" | grep -q "apt's output is in $work/build/packages.log" || fail "root: no log named"
# Root's progress goes to standard error alone, so that what a program run through the
# scripts writes on standard output is its own.
out=$(cd "$root" && PATH="$bin" BUILD_DIR="$work/build" APT_STATUS=0 \
    sh -c '. scripts/deps.sh; ensure_packages dpkg no-such-package' 2>/dev/null) ||
    fail "root: the install failed"
[ -z "$out" ] || fail "root: the progress went to standard output: '$out'"

# On a machine with none of the packages, each command's one hint names everything it will
# need, clang's runtimes too (their package is named after the clang the archive has), so
# that installing what it says is enough.
rm -f "$bin/dpkg-query"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\necho clang\necho "  Depends: clang-14"\n' >"$bin/apt-cache"
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
chmod +x "$bin/dpkg-query" "$bin/apt-cache" "$bin/id"
for tool in dirname head cut paste nproc wc; do ln -sf "$(command -v "$tool")" "$bin/$tool"; done
. "$root/scripts/deps.sh"
for command in run test fuzz; do
    case "$command" in
    run) needed="$BUILD_PACKAGES $RUN_PACKAGES" ;;
    test) needed="$BUILD_PACKAGES $TEST_PACKAGES clang libclang-rt-14-dev" ;;
    fuzz) needed="cmake make clang libclang-rt-14-dev" ;;
    esac
    out=$(cd "$root" && PATH="$bin" sh "scripts/$command" 2>&1) && fail "scripts/$command went on without its packages"
    hints=$(echo "$out" | grep -c '^    apt-get ' || true)
    [ "$hints" = 1 ] || fail "scripts/$command gave $hints install commands: $out"
    hint=$(echo "$out" | sed -n 's/^    //p')
    for package in $needed; do
        case " $hint " in *" $package "*) ;; *) fail "scripts/$command's hint leaves out $package: $hint" ;; esac
    done
done

[ "$failures" = 0 ] && echo "install hints work as printed, and as root runs them"
