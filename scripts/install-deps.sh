#!/usr/bin/env bash
# Installs the Debian packages Kestrin's build, tests and demo need, only those missing.
# Safe to run again and again; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ make python3                     # native build
  googletest libbenchmark-dev                            # tests and benchmarks
  rapidjson-dev nlohmann-json3-dev libcurl4-openssl-dev  # benchmark comparisons only
  clang libclang-rt-14-dev                               # libFuzzer harnesses
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64   # kestrin.exe
  lld                                                    # links kestrin.exe smaller
  wine wine64 xvfb xauth x11-utils imagemagick           # Windows tests, screenshots
  fonts-liberation fonts-wine                            # the faces Wine draws the windows with
  gstreamer1.0-plugins-good                              # MP3 through MCI under Wine
  libasound2-data alsa-utils                             # capturing Wine's sound in tests
  zip unzip                                              # the release zip
  trayer                                                 # a notification area for the demo
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
