#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the test tools need.
# Idempotent: does nothing when everything is present.
set -euo pipefail

PKGS=(wine wine64 g++-mingw-w64-x86-64 mingw-w64-tools xvfb xauth socat
      cmake ninja-build googletest unixodbc:amd64 libodbc2:amd64 libsqliteodbc:amd64 fonts-wine
      fonts-liberation2 python3-olefile python3-pil zxing-cpp-tools zbar-tools zint libzint-dev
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
