#!/usr/bin/env bash
# Installs every Debian package that NaloScan needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
# With --bench it also installs what the benchmarks compare against.
set -euo pipefail

PACKAGES=(
  # toolchain and test tools
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri mesa-utils xdotool imagemagick
  # the program roads read the texts of the windows through the accessibility bus
  dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
  # the screen size for the interface scale
  libx11-dev
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools
  qtwebengine5-dev qtconnectivity5-dev libqt5opengl5-dev
  # 3-D, geometry and images
  libopenscenegraph-dev libopencv-dev libassimp-dev libopen3d-dev libcgal-dev libcgal-demo libeigen3-dev
  # logging, networking, compression, crypto
  libspdlog-dev libfmt-dev libcpp-httplib-dev libssl-dev zlib1g-dev libzip-dev
  libcurl4-openssl-dev
  # the file-sharing servers' HTTP layer (Boost.Beast over Asio)
  libboost1.74-dev
  # the file-sharing servers' test peers: HTTP clients, raw sockets, slow clients, JSON lines
  curl socat slowhttptest jq
  # the firmware road's loopback update service makes its certificate
  openssl
  # platform services
  libmtp-dev libusb-1.0-0-dev libqrencode-dev libspnav-dev libbackward-cpp-dev libdw-dev
  # the interface's Chinese texts and the 3-D view's labels (Noto Sans CJK SC)
  fonts-noto-cjk
)

# Only for `make bench`: Open3D's own pipeline, run from Python, is the
# yardstick of the scan engine's benchmark; lighttpd with WebDAV and TLS is
# the yardstick of the file-sharing servers' upload rate.
BENCH_PACKAGES=(python3-open3d lighttpd lighttpd-mod-webdav lighttpd-mod-openssl)
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=("${BENCH_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
