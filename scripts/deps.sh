#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and benchmarking need,
# when any is missing. Prints one line naming what it installs and keeps apt's output in
# build/deps.log (QUILLBECK_DEPS_LOG), shown only when the installation fails. Prints
# nothing when every package is there.
#   QUILLBECK_NO_DEPS=1   install nothing
#   no apt-get            print the missing packages and go on with what is installed
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    libglfw3-dev libglew-dev libegl-dev libegl-mesa0 libfreetype-dev libglm-dev libgtest-dev libbenchmark-dev
    libimgui-dev libassimp-dev libstb-dev libpng-dev libjpeg-dev libharfbuzz-dev libfribidi-dev libseccomp-dev
    libicu-dev nlohmann-json3-dev
    xvfb xauth libgl1-mesa-dri openbox xdotool wmctrl imagemagick
    fonts-naver-d2coding fonts-dejavu-core fonts-terminus-otb fonts-noto-color-emoji assimp-testmodels
    libharfbuzz-bin
)

if [ "${QUILLBECK_NO_DEPS:-}" = 1 ]; then
    echo "Not installing packages (QUILLBECK_NO_DEPS=1)"
    exit 0
fi
if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system, so nothing is installed; the build needs these Debian packages" \
        "or their equivalents: ${packages[*]}"
    exit 0
fi
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if ! command -v apt-get >/dev/null; then
    echo "No apt-get here, so nothing is installed; going on without these packages:" \
        "${missing[*]}"
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "Missing packages, and no sudo to install them: ${missing[*]}; install them as" \
            "root, or set QUILLBECK_NO_DEPS=1 to build with what is there"
        exit 1
    fi
    as_root=(sudo)
fi
log=${QUILLBECK_DEPS_LOG:-build/deps.log}
mkdir -p "$(dirname "$log")"
noun=packages
[ ${#missing[@]} -eq 1 ] && noun=package
echo "Installing ${#missing[@]} $noun with apt-get (log: $log): ${missing[*]}"
if ! { "${as_root[@]}" apt-get update &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "Installing the packages failed; apt's output is above and in $log" >&2
    exit 1
fi
