#!/usr/bin/env bash
# Builds the Debian package clipwagon_VERSION_ARCH.deb into the folder given (build-deb/ by
# default). The package has a build folder of its own, configured for /usr: the one run.sh and
# test.sh use installs under /usr/local.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build-deb}")
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only what the package holds; the benchmarks and tests are left out.
cmake --build "$out" -j "$(nproc)" --target clipwagon clipwagon_docs
rm -f "$out"/clipwagon_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/clipwagon_*.deb
