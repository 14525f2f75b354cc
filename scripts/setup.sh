#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the test tools need.
# Idempotent: does nothing when everything is present.
set -euo pipefail

# The ODBC driver manager and driver are loaded by Wine into the programs
# under test, so they follow the target architecture of the build.
case "${ORV_ARCH:-x86_64}" in
    i686) arch=i386 cross=g++-mingw-w64-i686 ;;
    *) arch=amd64 cross=g++-mingw-w64-x86-64 ;;
esac
PKGS=(wine wine64 "$cross" mingw-w64-tools xvfb xauth socat
      cmake ninja-build googletest "unixodbc:$arch" "libodbc2:$arch" "libsqliteodbc:$arch" fonts-wine
      fonts-liberation2 python3-olefile python3-pil python3-zxing-cpp zxing-cpp-tools zbar-tools zint libzint-dev
      imagemagick x11-utils)

missing=()
for p in "${PKGS[@]}"; do
    name=${p%%:*}; arch=${p#*:}; [ "$arch" = "$p" ] && arch=""
    q=$name; [ -n "$arch" ] && q="$name:$arch"
    if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
