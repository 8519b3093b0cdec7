# Debian packages the project needs, and a check that installs what is missing.
# Sourced by the other scripts.

BUILD_PACKAGES="cmake g++ make pkg-config libncurses-dev libsdl2-dev"
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev pulseaudio pulseaudio-utils clang"
# A real terminal with the keyboard protocol for the terminal tests (kitty on a virtual X
# display, typed on with xdotool), and dialog for the memory benchmark to stand beside.
TEST_PACKAGES="$TEST_PACKAGES kitty xvfb xdotool dialog"

ensure_packages() {
    missing=""
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing
    else
        echo "These Debian packages are missing:$missing" >&2
        echo "Install them with:" >&2
        echo "    sudo apt-get install -y$missing" >&2
        exit 1
    fi
}

build_dir() { echo "${BUILD_DIR:-build}"; }

# clang's libFuzzer and sanitiser runtimes come in a package named after clang's version
# (libclang-rt-14-dev on Debian 12, -18- on Ubuntu 24.04), so they are looked for once clang
# is there.
ensure_fuzz_packages() {
    ensure_packages cmake make clang
    ensure_packages "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}
