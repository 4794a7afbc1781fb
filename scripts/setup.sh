#!/usr/bin/env bash
# Sets up a Debian 12 machine for the toolkit and builds it: installs the Debian packages that are
# missing (only those), configures the default preset and builds it into build/. Run again, it
# installs nothing and builds only what changed.
#   scripts/setup.sh            packages + default build (the programs, tests and benchmarks)
#   scripts/setup.sh tools      only the packages the three programs need, and only the programs
#                               (into build/bin; no tests, no benchmarks)
#   scripts/setup.sh sanitize   packages + the AddressSanitizer/UBSan build as well
#   scripts/setup.sh fuzz       packages + the libFuzzer build as well
# (and so for any other preset of CMakePresets.json named after it).
# VGAPAS_CMAKE_ARGS, if set, is split into words and added to the default build's configuration,
# e.g. VGAPAS_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON" as CI
# builds it.
set -euo pipefail
for arg in "$@"; do
  if [ "$arg" = --help ] || [ "$arg" = -h ]; then
    # The comment above, without its "# " (bash alone: nothing is needed to read it).
    while IFS= read -r line; do
      [[ $line == "#!"* ]] && continue
      [[ $line == "set "* ]] && break
      line=${line#"#"}
      printf '%s\n' "${line# }"
    done <"$0"
    exit 0
  fi
done
cd "$(dirname "$0")/.."

tools_only=0
extras=()
for arg in "$@"; do
  case $arg in
    tools) tools_only=1 ;;
    default) ;;  # built in any case
    *) [[ " ${extras[*]} " == *" $arg "* ]] || extras+=("$arg") ;;
  esac
done

# What the three programs need to build: a compiler, CMake, SDL2's headers for the window,
# libspng for PNG pictures, and ncurses' terminfo library for the terminal's sequences.
tool_packages=(build-essential cmake pkg-config libsdl2-dev libspng-dev libncurses-dev)
packages=(
  "${tool_packages[@]}" git python3 python3-pil
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  libsdl2-image-dev
  imagemagick netpbm fp-compiler xxd gimp
  xvfb x11-apps x11-utils xdotool
  man-db groff mandoc dpkg-dev lintian file ninja-build
  strace acl tmux time
)
((tools_only)) && ((${#extras[@]} == 0)) && packages=("${tool_packages[@]}")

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
read -ra default_args <<<"${VGAPAS_CMAKE_ARGS:-}"
# The tools alone are the default preset with its tests and benchmarks left out; a later whole
# build switches them on in the same folder, building nothing twice.
if ((tools_only)) && ((${#extras[@]} == 0)); then
  cmake --preset default -DVGAPAS_TESTS=OFF -DVGAPAS_BENCH=OFF "${default_args[@]}"
  cmake --build --preset default -j "$jobs" --target brakto trimbel testvorn
  exit 0
fi
cmake --preset default -DVGAPAS_TESTS=ON -DVGAPAS_BENCH=ON "${default_args[@]}"
cmake --build --preset default -j "$jobs"
for extra in "${extras[@]}"; do
  cmake --preset "$extra"
  cmake --build --preset "$extra" -j "$jobs"
done
