# deps.sh - the Debian packages each command needs, installed when missing.
# Sourced by talk.sh, test.sh and .ci/run.

TALK_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev fonts-dejavu-core libstb-dev)
# The deck tool's picture command: each kind's decoder.
TALK_PACKAGES+=(libpng-dev libjpeg-dev libgif-dev libwebp-dev)
# Talk files (talk.toml): toml++, header-only.
TALK_PACKAGES+=(libtomlplusplus-dev)
TEST_PACKAGES=("${TALK_PACKAGES[@]}" libgtest-dev libbenchmark-dev xvfb xdotool clang libclang-rt-14-dev
               g++-mingw-w64-x86-64 valgrind locales wine wine64 libxtst-dev libxext-dev)
# The scaler's reference in its tests and benchmarks.
TEST_PACKAGES+=(libpixman-1-dev)

# need_packages PACKAGE... : installs those not installed yet, with apt-get
# (through sudo when not root).
need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}) and no sudo to install them." >&2; return 1; }
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
            >/dev/null
}

# need_locale NAME: makes a locale available (for the test that reads
# recordings under a decimal-comma locale); quietly skipped if it cannot.
need_locale() {
    locale -a 2>/dev/null | grep -qix "${1/UTF-8/utf8}" && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo -n)
    "${sudo[@]}" localedef -i "${1%%.*}" -f UTF-8 "$1" 2>/dev/null || true
}
