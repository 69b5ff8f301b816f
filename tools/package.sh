#!/usr/bin/env bash
# Builds the Debian package: build-package/numbers_VERSION_ARCH.deb. Prints its path, and only its.
set -euo pipefail
cd "$(dirname "$0")/.."
# The package's dependencies are read off the program's libraries by dpkg-shlibdeps (dpkg-dev).
tools/install_packages.sh play dpkg-dev >&2
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERS_TESTS=OFF -DNUMBERS_BENCHMARKS=OFF \
  -DNUMBERS_LAUNCHER_DIR=games >/dev/null
cmake --build build-package -j "$(nproc)" >&2
# An older version's package left here would otherwise be taken for this one.
rm -f build-package/numbers_*.deb
(cd build-package && cpack -G DEB >&2)
debs=(build-package/numbers_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: expected one package, found: ${debs[*]}" >&2
  exit 1
fi
echo "$PWD/${debs[0]}"
