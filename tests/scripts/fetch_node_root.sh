#!/bin/sh
# fetch_node_root.sh ROOT: unpacks Debian's arm64 nodejs (Node 18) and what it
# needs into ROOT, for the Node package's suite under
# `qemu-aarch64 -L ROOT ROOT/usr/bin/node`. A root that already holds this
# list is kept. Needs root the first time (arm64 is added as a foreign
# architecture so apt can download its packages); every apt and dpkg call
# holds /tmp/apt.lock, which other jobs on the machine take too.
set -eu
root=$1
arch_pkgs="nodejs libnode108 libbrotli1 libc-ares2 libicu72 libnghttp2-14 libssl3 libstdc++6 libgcc-s1
           libuv1 zlib1g libc6"
# Node's builtins that Debian ships as packages of their own, for every architecture.
all_pkgs="node-acorn node-cjs-module-lexer node-undici"
want=$(echo $arch_pkgs $all_pkgs)
[ -f "$root/.packages" ] && [ "$(cat "$root/.packages")" = "$want" ] && exit 0

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
[ -f "$root/.packages" ] && [ "$(cat "$root/.packages")" = "$want" ] && exit 0
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  flock /tmp/apt.lock dpkg --add-architecture arm64
  flock /tmp/apt.lock apt-get update -q
fi
work=$(mktemp -d)
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086  # the package names are words
(cd "$work" && flock /tmp/apt.lock apt-get download -qq $(for p in $arch_pkgs; do echo "$p:arm64"; done) \
   $all_pkgs)
rm -rf "$root"
mkdir -p "$root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$root"; done
echo "$want" > "$root/.packages"
