# Debian packages the project needs, a check that installs what is missing, and the build
# steps scripts/run and scripts/test share. Sourced by the other scripts.

BUILD_PACKAGES="cmake g++ make pkg-config libncurses-dev libsdl2-dev libcsv-dev nlohmann-json3-dev libeigen3-dev libcups2-dev"
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev pulseaudio pulseaudio-utils clang"
# A real terminal with the keyboard protocol for the terminal tests (kitty on a virtual X
# display, typed on with xdotool), and dialog for the memory benchmark to stand beside.
TEST_PACKAGES="$TEST_PACKAGES kitty xvfb xdotool dialog"
# The Debian package's test (dpkg-shlibdeps, lintian) and the manual pages' lint.
TEST_PACKAGES="$TEST_PACKAGES dpkg-dev file lintian mandoc groff-base"
# A print scheduler of the tests' own, and lp, for the order sheet end to end.
TEST_PACKAGES="$TEST_PACKAGES cups-daemon cups-client"

# The command that installs packages: what root runs, and what another user is told to run.
install_command() { echo "apt-get update && apt-get install -y --no-install-recommends $*"; }

ensure_packages() {
    missing=""
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        install_quietly $missing
    else
        echo "These Debian packages are missing:$missing" >&2
        # A minimal Debian has no sudo; its root installs them.
        if command -v sudo >/dev/null 2>&1; then
            echo "Install them with:" >&2
            echo "    $(install_command $missing | sed 's/apt-get /sudo apt-get /g')" >&2
        else
            echo "Install them as root:" >&2
            echo "    $(install_command $missing)" >&2
        fi
        exit 1
    fi
}

# Installs packages as root with one line of progress, as the build has; apt's and dpkg's
# output goes to packages.log beside the build log, and its end is shown when it fails:
# install_quietly PACKAGE...
install_quietly() {
    dir=$(build_dir)
    mkdir -p "$dir"
    log="$dir/packages.log"
    if [ $# = 1 ]; then line="Installing $1 ..."; else line="Installing $# Debian packages ..."; fi
    tty=0
    [ -t 1 ] && tty=1
    printf '%s' "$line"
    # apt's own progress comes on descriptor 3, the downloads' ("dlstatus:N:PERCENT:...") as the
    # first half, dpkg's ("pmstatus:PACKAGE:PERCENT:...") as the second; the rest of what it
    # says goes to the log. The pipe's status is awk's, which ends with apt's.
    status=0
    { (export DEBIAN_FRONTEND=noninteractive
       eval "$(install_command "$@" | sed 's/ install / install -o APT::Status-Fd=3 /')") \
            3>&1 >"$log" 2>&1; echo "install-status $?"; } |
        awk -v tty="$tty" -v line="$line" '
            /^install-status / { status = $2; next }
            /^dlstatus:/ { split($0, f, ":"); pct = int(f[3] / 2) }
            /^pmstatus:/ { split($0, f, ":"); pct = 50 + int(f[3] / 2) }
            tty && pct > shown { shown = pct; printf "\r%s %3d%%", line, pct; fflush() }
            END { exit status }' || status=$?
    if [ "$status" = 0 ]; then
        [ "$tty" = 1 ] && printf '\r%s done\n' "$line" || echo " done"
        return 0
    fi
    echo " failed:" >&2
    tail -20 "$log" >&2
    echo "The whole of apt's output is in $log." >&2
    exit 1
}

build_dir() { echo "${BUILD_DIR:-build}"; }

# The programs of the tree, by name, as programs.txt lists them, and the folder of each.
program_names() { sed -n 's/^\([a-z0-9_-]*\)[ \t].*/\1/p' programs.txt; }
program_folder() { sed -n "s/^$1[ \t][ \t]*\([a-z0-9_]*\).*/\1/p" programs.txt; }
is_program() { program_names | grep -qx -- "$1"; }
build_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; }

# scripts/run and scripts/test build the same tree with the same build type, so that neither
# leaves the other a wrong cache or a stale binary: configure_tree DIR [-DNAME=VALUE...]
# The output goes to DIR/configure.log and is shown when it fails.
configure_tree() {
    dir=$1
    shift
    mkdir -p "$dir"
    if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        return 1
    fi
}

# Builds targets of the tree with one line of progress; the compiler's output goes to
# DIR/build.log, and its end is shown when the build fails: build_quietly DIR TARGET...
build_quietly() {
    dir=$1
    shift
    what=$(echo "$*" | sed 's/ \([^ ]*\)$/ and \1/')
    tty=0
    [ -t 1 ] && tty=1
    printf 'Building %s in %s/ ...' "$what" "$dir"
    # The pipe's status is awk's: it ends with the build's, which travels as the last line.
    status=0
    { cmake --build "$dir" -j"$(build_jobs)" --target "$@" 2>&1; echo "build-status $?"; } |
        awk -v logfile="$dir/build.log" -v tty="$tty" -v line="Building $what in $dir/ ..." '
            /^build-status / { status = $2; next }
            { print > logfile }
            # "[ 45%]" from make, "[12/80]" from ninja
            match($0, /^\[ *[0-9]+%\]/) { pct = substr($0, RSTART + 1, RLENGTH - 3) + 0 }
            match($0, /^\[[0-9]+\/[0-9]+\]/) {
                split(substr($0, 2, RLENGTH - 2), n, "/"); pct = int(100 * n[1] / n[2])
            }
            tty && pct > shown { shown = pct; printf "\r%s %3d%%", line, pct; fflush() }
            END { exit status }' || status=$?
    if [ "$status" = 0 ]; then
        [ "$tty" = 1 ] && printf '\rBuilding %s in %s/ ... done\n' "$what" "$dir" || echo " done"
        return 0
    fi
    echo " failed:" >&2
    grep -E -B2 -A6 "error|Error" "$dir/build.log" | tail -40 >&2
    echo "The whole of the compiler's output is in $dir/build.log." >&2
    return 1
}

# Builds the whole tree showing the compiler's output; a warning fails it as an error does:
# build_strictly DIR
build_strictly() {
    { cmake --build "$1" -j"$(build_jobs)" 2>&1; echo "build-status $?"; } |
        awk '/^build-status / { status = $2; next }
            { print; fflush() }
            /warning:/ { warnings++ }
            END {
                if (status == 0 && warnings) {
                    print warnings " compiler warning(s): the build must have none" > "/dev/stderr"
                    status = 1
                }
                exit status
            }'
}

# clang's libFuzzer and sanitiser runtimes come in a package named after clang's version
# (libclang-rt-14-dev on Debian 12, -18- on Ubuntu 24.04), so they are looked for once clang
# is there.
ensure_fuzz_packages() {
    ensure_packages cmake make clang
    ensure_packages "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}
