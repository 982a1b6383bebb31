#!/usr/bin/env bash
# Installs the Debian packages the build needs (skips what is present) and configures + builds Oxa.
# Usage: scripts/setup.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev unixodbc-dev libsqliteodbc odbcinst libsodium-dev
  xvfb tango-icon-theme fonts-dejavu-core poppler-utils libzint-dev zbar-tools qt6-translations-l10n
  openbox xdotool x11-utils libxcb1-dev libpugixml-dev libkml-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

# Warnings become errors where asked for (OXA_WERROR=ON) and in CI; a user's build only shows them.
werror=${OXA_WERROR:-}
[ -n "$werror" ] || { [ "${CI:-}" = true ] && werror=ON; }
flags=()
[ -z "$werror" ] || flags+=("-DOXA_WERROR=$werror")

jobs=$(nproc)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
