#!/usr/bin/env bash
# Builds the Debian package: build-package/numbers_VERSION_ARCH.deb. Prints its path, and only its.
set -euo pipefail
cd "$(dirname "$0")/.."
# The package's dependencies are read off the program's libraries by dpkg-shlibdeps (dpkg-dev).
tools/install_packages.sh play dpkg-dev >&2
# Built as Debian builds a package: the flags dpkg-buildflags gives, hardening (load-time binding
# included) on, the optimisation its own; the program is stripped as dh_strip strips.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1"; }
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERS_TESTS=OFF -DNUMBERS_BENCHMARKS=OFF \
  -DNUMBERS_LAUNCHER_DIR=games \
  -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_STRIP="$PWD/packaging/strip_as_debian.sh" >/dev/null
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
