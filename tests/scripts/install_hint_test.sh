#!/bin/sh
# The hint scripts/deps.sh prints for missing packages works as printed, for a user who is not
# root: with sudo where sudo exists, as root's command where it does not.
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
for tool in dpkg-query grep sh; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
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
    grep -q "^apt-get install -y no-such-package$" "$work/asked" || fail "$sudo sudo: no install"
done
[ "$failures" = 0 ] && echo "install hints work as printed"
