#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when all are present.
set -euo pipefail
packages=(cmake ninja-build g++ clang python3 g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
          wine64 xvfb xauth x11-apps imagemagick nginx python3-pytest python3-pytest-xdist fonts-ipafont-gothic
          libbenchmark-dev googletest zlib1g-dev file binutils-mingw-w64-i686 libssl-dev osslsigncode openssl libclang-rt-14-dev
          libzstd-dev dpkg-dev zstd haproxy aria2 lld
           swift swift-proxy swift-account swift-container swift-object python3-swiftclient memcached rclone varnish)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
[ -d /usr/src/googletest ] || { echo "GoogleTest sources missing at /usr/src/googletest" >&2; exit 1; }

# zstd's Debian source, for the launcher's MinGW decoder library: the release
# of the suite, whose upstream version is libzstd-dev's (a security update may
# add Debian patches that the suite's source lacks; its source is not served).
# apt checks it against the signed index; it is unpacked once into build/zstd-src.
cd "$(dirname "$0")/.."
zstd_upstream=$(dpkg-query -W -f='${Version}' libzstd-dev | sed 's/-[^-]*$//')
if [ ! -f build/zstd-src/.version ] || [ "$(cat build/zstd-src/.version)" != "$zstd_upstream" ]; then
  if [ ! -f /etc/apt/sources.list.d/debian-src.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/debian-src.sources
    apt-get update
  fi
  rm -rf build/zstd-download build/zstd-src
  mkdir -p build/zstd-download
  (cd build/zstd-download && apt-get source --download-only "libzstd/$(. /etc/os-release; echo "$VERSION_CODENAME")" &&
   ls ./libzstd_"$zstd_upstream"-*.dsc && dpkg-source -x ./libzstd_"$zstd_upstream"-*.dsc ../zstd-src) \
    >build/zstd-download.log 2>&1 || { cat build/zstd-download.log; exit 1; }
  echo "$zstd_upstream" > build/zstd-src/.version
  rm -rf build/zstd-download
fi
