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
# The benchmarks alone: --report beside a pandas and scipy script of the same job.
BENCH_PACKAGES="python3-numpy python3-scipy python3-pandas"

# What reading the manual needs: man (man-db), which a minimal Debian leaves out.
RUN_PACKAGES="man-db"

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
    # Progress goes to standard error, as all the scripts' does, so that what a program run
    # through them writes on standard output is its own.
    tty=0
    [ -t 2 ] && tty=1
    printf '%s' "$line" >&2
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
            tty && pct > shown { shown = pct; printf "\r%s %3d%%", line, pct > "/dev/stderr" }
            END { exit status }' || status=$?
    if [ "$status" = 0 ]; then
        { [ "$tty" = 1 ] && printf '\r%s done\n' "$line" || echo " done"; } >&2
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

# Builds targets of the tree with one line of progress, which names them or says what they
# are; the compiler's output goes to DIR/build.log, and its end is shown when the build fails:
# build_quietly [--as WHAT] DIR TARGET...
build_quietly() {
    what=""
    if [ "$1" = --as ]; then
        what=$2
        shift 2
    fi
    dir=$1
    shift
    [ -n "$what" ] || what=$(echo "$*" | sed 's/ \([^ ]*\)$/ and \1/')
    [ "$*" = all ] && what=everything
    tty=0
    [ -t 2 ] && tty=1
    printf 'Building %s in %s/ ...' "$what" "$dir" >&2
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
            tty && pct > shown { shown = pct; printf "\r%s %3d%%", line, pct > "/dev/stderr" }
            END { exit status }' || status=$?
    if [ "$status" = 0 ]; then
        { [ "$tty" = 1 ] && printf '\rBuilding %s in %s/ ... done\n' "$what" "$dir" ||
            echo " done"; } >&2
        return 0
    fi
    echo " failed:" >&2
    grep -E -B2 -A6 "error|Error" "$dir/build.log" | tail -40 >&2
    echo "The whole of the compiler's output is in $dir/build.log." >&2
    return 1
}

# Builds the whole tree with one line of progress, and fails on a warning as on an error: the
# compiler's output goes to DIR/build.log, and where the build fails, each error and warning
# is shown in full: build_strictly DIR
build_strictly() {
    if ! build_quietly "$1" all; then
        return 1
    fi
    warnings=$(grep -c 'warning:' "$1/build.log" || true)
    [ "$warnings" = 0 ] && return 0
    grep -E -A6 'warning:' "$1/build.log" >&2
    echo "$warnings compiler warning(s): the build must have none (the whole of it is in $1/build.log)" >&2
    return 1
}

# Runs the tests of a built tree with one line that says how they went; ctest's output goes
# to DIR/tests.log, and where a test fails, what it said is shown in full with the list of
# those that failed: test_quietly DIR [CTEST-ARGUMENT...]
test_quietly() {
    dir=$1
    shift
    log="$dir/tests.log"
    printf 'Running the tests in %s/ ...' "$dir" >&2
    status=0
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$(build_jobs)" --timeout 120 "$@") \
        >"$log" 2>&1 || status=$?
    total=$(sed -n 's/^.* tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$log")
    skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Skipped ' "$log" || true)
    if [ "$status" = 0 ]; then
        if [ "$skipped" = 0 ]; then
            echo " done: ${total:-all} tests passed" >&2
        else
            echo " done: ${total:-all} tests, $skipped skipped (why: $log)" >&2
        fi
        return 0
    fi
    echo " failed:" >&2
    # Each failed test's line and its output, as ctest showed them, then ctest's list.
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
             show = $0 !~ / (Passed|Skipped) +[0-9.]+ sec/
             if (show) { line = $0; gsub(/\.\.\.\.+/, " ... ", line); print line }
             next
         }
         /^ +Start +[0-9]+: / { show = 0; next }
         /^[0-9]+% tests passed/ { show = 0; print; next }
         /^The following tests / { list = 1 }
         list && /^Errors while running CTest/ { exit }
         show || list' "$log" >&2
    echo "The whole of ctest's output is in $log." >&2
    return 1
}

# clang's libFuzzer and sanitiser runtimes come in a package named after clang's version
# (libclang-rt-14-dev on Debian 12, -18- on Ubuntu 24.04): the version of the clang there is,
# or else of the one the archive would install, so that one hint names them all.
clang_version() {
    if command -v clang >/dev/null 2>&1; then
        clang -dumpversion | cut -d. -f1
    else
        apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' |
            head -n 1
    fi
}
fuzz_packages() {
    version=$(clang_version)
    echo "cmake make clang${version:+ libclang-rt-$version-dev}"
}
ensure_fuzz_packages() {
    ensure_packages $(fuzz_packages)
    # Where the archive could not say which clang it has, its runtimes once it is there.
    ensure_packages "libclang-rt-$(clang_version)-dev"
}
