#!/usr/bin/env bash
# Installs the Debian packages the build needs, once. Quiet when all are present.
# Run by run.sh (with --bench) and test.sh.
set -euo pipefail

QOR_PACKAGES=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev ccache pkg-config
  # qcommunityd: its store (SQLite) and its password hashes (OpenSSL).
  libsqlite3-dev libssl-dev
  # The layout check: one clang-format version, the one the layout was made with.
  clang-format-14
  libgtest-dev libbenchmark-dev
  # The collision tests compare against Bullet.
  libbullet-dev
  zlib1g-dev libpng-dev
  # qfont: TrueType faces and the default face.
  libfreetype-dev fonts-dejavu-core
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # The tests: generated GLSL is checked with the reference compiler.
  glslang-tools
  # Service discovery on the local network through the system's daemon.
  libavahi-client-dev
  # The live discovery test: a system bus of its own on each end of a veth
  # pair in network namespaces it makes (skipped where it cannot).
  dbus iproute2
  # The platform game service's local stand-in keeps its file in SQLite.
  libsqlite3-dev
  # The engine's HTTP client (sal/http/curl), and the recording server its
  # tests start.
  libcurl4-openssl-dev libcpp-httplib-dev
  # The platform libraries: screenshots as JPEG, the cross-sell list (XML)
  # and the social network's answers (JSON).
  libturbojpeg0-dev libexpat1-dev nlohmann-json3-dev
)
# The live discovery test's daemon, on CI machines only: where the system
# runs services, installing it starts a daemon that announces this machine
# on the local network, which nothing here should do unasked.
if [ -n "${CI:-}" ]; then
  QOR_PACKAGES+=(avahi-daemon)
fi
# Peers that only the benchmarks compare against (run.sh builds them).
if [ "${1:-}" = "--bench" ]; then
  QOR_PACKAGES+=(libmimalloc-dev libsdl2-ttf-dev libpango1.0-dev libssl-dev libphysfs-dev libflatbuffers-dev rapidjson-dev libopenal-dev libbullet-dev libglm-dev libcal3d12-dev libboost-dev libeigen3-dev libsdl2-mixer-dev libpixman-1-dev libbox2d-dev libmsgpack-dev libimgui-dev libenet-dev libspdlog-dev libsqlite3-dev librttr-dev libuv1-dev libavahi-common-dev libfmt-dev libzmq3-dev)
  # qcommunityd_bench: its peer, an HTTP server.
  QOR_PACKAGES+=(libcpp-httplib-dev)
  # platformlibs_bench: its peers, OpenSSL's SHA-1 and pugixml.
  QOR_PACKAGES+=(libssl-dev libpugixml-dev)
  # gamesvc_bench: its peer, Redis sorted sets, and the server it starts.
  QOR_PACKAGES+=(libhiredis-dev redis-server)
fi

missing=()
for p in "${QOR_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing packages (run as root or install them): ${missing[*]}" >&2
    exit 1
  fi
fi
