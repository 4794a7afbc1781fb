#!/usr/bin/env bash
# Sets up a Debian 12 machine for the toolkit and builds it: installs the Debian packages that are
# missing (only those), configures the default preset and builds it into build/.
#   scripts/setup.sh            packages + default build
#   scripts/setup.sh sanitize   packages + the AddressSanitizer/UBSan build as well
#   scripts/setup.sh fuzz       packages + the libFuzzer build as well
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  libsdl2-dev libsdl2-image-dev
  imagemagick netpbm fp-compiler xxd
  xvfb x11-apps x11-utils xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "setup.sh: install them as root, then run this script again:" >&2
      echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  # Wait for another install that holds the package lock instead of failing at once.
  lock=(-o DPkg::Lock::Timeout=300)
  "${sudo[@]}" apt-get "${lock[@]}" update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default
cmake --build --preset default -j "$jobs"
for extra in "$@"; do
  cmake --preset "$extra"
  cmake --build --preset "$extra" -j "$jobs"
done
