#!/bin/sh
# Builds the Debian package from a built tree, unpacks it into a scratch root, runs the
# programs it installs and checks its fields and files: tests/package/package_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The package of the tree as it is built. cpack's own staging install builds the tree first,
# which would relink the binaries other tests are running meanwhile: here the tree's install
# rules alone put what is built in place, under the Debian package's prefix, stripped as the
# package strips them (CPACK_STRIP_FILES).
# The install rules write their manifest into the build, where it says what a real install put
# in place for `uninstall` to remove: it is kept as it was.
cat >"$work/install.cmake" <<EOF
set(manifest "$build/install_manifest.txt")
if(EXISTS "\${manifest}")
  file(READ "\${manifest}" kept)
endif()
set(CMAKE_INSTALL_PREFIX /usr)
set(CMAKE_INSTALL_DO_STRIP 1)
include("$build/cmake_install.cmake")
if(DEFINED kept)
  file(WRITE "\${manifest}" "\${kept}")
else()
  file(REMOVE "\${manifest}")
endif()
EOF
cat >"$work/config.cmake" <<EOF
include("$build/CPackConfig.cmake")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALL_SCRIPT "$work/install.cmake")
EOF
(cd "$build" && cpack --config "$work/config.cmake" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
dpkg-deb --field "$deb"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(field Package)" = handicappers ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
# Sound and the spooler are optional: suggested, never brought in by default.
[ -z "$(field Recommends 2>/dev/null)" ] || fail "Recommends is '$(field Recommends)'"
[ "$(field Suggests)" = "libsdl2-2.0-0, cups-client" ] || fail "Suggests is '$(field Suggests)'"
field Maintainer | grep -q '^[^<]* <[^>@]*@[^>]*>$' || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"

# Everything owned by root, as installed by dpkg.
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1; print "not root/root: " $0 }
    END { exit bad }' >&2 || fail "files not owned by root"

# The programs as a user runs them after `apt install ./handicappers_*.deb`.
root="$work/root"
dpkg-deb --extract "$deb" "$root"
programs=$(sed -n 's/^\([a-z0-9_-]*\)[ \t].*/\1/p' "$(dirname "$0")/../../programs.txt")
for program in $programs; do
    bin="$root/usr/bin/$program"
    [ -x "$bin" ] || { fail "no /usr/bin/$program"; continue; }
    out=$("$bin" --version) || fail "$program --version exited $?"
    [ "$out" = "$program $version" ] || fail "$program --version said '$out'"
    out=$("$bin" --help) || fail "$program --help exited $?"
    case "$out" in "Usage: $program [OPTION]..."*) ;; *) fail "$program --help said '$out'" ;; esac
    [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
    # The sample card its manual page names among its FILES.
    [ -f "$root/usr/share/doc/handicappers/examples/$program-card.csv" ] ||
        fail "no /usr/share/doc/handicappers/examples/$program-card.csv"
    zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "examples/$program\\\\-card.csv" ||
        fail "the manual page of $program does not name its sample card"
    # Depends names the package of every library the program links, whichever they are.
    multiarch=$(gcc -print-multiarch)
    for lib in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | sed -n '1s/:.*//p')
        [ -n "$owner" ] || { fail "$program links $lib, which no package holds"; continue; }
        echo "$(field Depends)" | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" ||
            fail "$program links $lib of $owner, which Depends does not name"
    done
done
if field Depends | grep -qi sdl; then fail "Depends names SDL, which is loaded at the first sound"; fi
for doc in README.md doc/guide.md copyright changelog.gz; do
    [ -f "$root/usr/share/doc/handicappers/$doc" ] || fail "no /usr/share/doc/handicappers/$doc"
done

# Debian's own checks of a package; warnings are shown, errors fail.
if command -v lintian >/dev/null; then
    lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" || fail "lintian found errors"
fi

[ "$failures" = 0 ] || exit 1
echo "package checks passed"
