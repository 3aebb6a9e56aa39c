#!/usr/bin/env bash
# Builds the program for installation (a configuration without tests or benchmarks, so nothing
# only tests need reaches the package), makes the Debian package from it, installs it with
# apt-get as a user would, starts the installed program the way the desktop menu does (the
# entry's Exec line) under Xvfb and runs the first-run scenario on it: connect the simulated
# camera, record, check the AVI with ffprobe and ffmpeg. The package is removed again
# afterwards, pass or fail.
#
#   scripts/package-test.sh [BUILD_FOLDER]     (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF -DVISTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
build=$(cd "$build" && pwd)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if dpkg-query -W -f='${Status}' vistrel 2>/dev/null | grep -q "install ok installed"; then
  echo "package-test: a vistrel package is installed already; remove it first" >&2
  exit 1
fi

rm -f "$build"/vistrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vistrel_*.deb)
echo "package-test: built $(basename "$deb")"
dpkg-deb -f "$deb" Depends

# apt-get reads the file as its own unprivileged user: hand it a copy that user can read.
staging=$(mktemp -d)
chmod 755 "$staging"
cp "$deb" "$staging/"
remove_package() {
  $SUDO apt-get remove -y -qq vistrel >/dev/null || echo "package-test: could not remove vistrel" >&2
  rm -rf "$staging"
}
trap remove_package EXIT
$SUDO apt-get install -y -qq "$staging/$(basename "$deb")" >/dev/null

desktop=/usr/share/applications/org.vistrel.Vistrel.desktop
[ -f "$desktop" ] || { echo "package-test: no menu entry installed" >&2; exit 1; }
# The command of the Exec line, without field codes such as %f.
program=$(sed -n 's/^Exec=//p' "$desktop" | head -1 | sed 's/ *%[A-Za-z]//g')
[ "$(command -v "$program")" = /usr/bin/vistrel ] || { echo "package-test: Exec=$program is not the installed program" >&2; exit 1; }
"$program" --version
# The test camera listing exists only in test builds.
if grep -q VISTREL_GPHOTO_TEST_CAMERAS /usr/bin/vistrel; then
  echo "package-test: the installed program carries the test camera listing" >&2
  exit 1
fi

bash tests/e2e/run_scenario.sh main_window "$program"
echo "package-test: ok"
