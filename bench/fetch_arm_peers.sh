#!/bin/sh
# fetch_arm_peers.sh ROOT: unpacks Debian's 32-bit ARM (armel, softfp) OpenSSL
# and zlib, headers and static libraries, into ROOT for the instruction counts
# of the peers. Nothing happens when ROOT already holds them. Needs root the
# first time (armel is added as a foreign architecture so apt can download
# its packages). Every apt and dpkg call holds /tmp/apt.lock, which other
# jobs on a shared machine take too.
set -eu
root=$1
lib=$root/usr/lib/arm-linux-gnueabi
[ -f "$lib/libcrypto.a" ] && [ -f "$lib/libz.a" ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx armel; then
  flock /tmp/apt.lock dpkg --add-architecture armel
  flock /tmp/apt.lock apt-get update -q
fi
work=$(mktemp -d)
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
(cd "$work" && flock /tmp/apt.lock apt-get download -q \
   libssl3:armel libssl-dev:armel zlib1g:armel zlib1g-dev:armel)
mkdir -p "$root"
for deb in "$work"/*.deb; do flock /tmp/apt.lock dpkg-deb -x "$deb" "$root"; done
[ -f "$lib/libcrypto.a" ] && [ -f "$lib/libz.a" ] ||
  { echo "fetch_arm_peers: no libcrypto.a or libz.a in $lib" >&2; exit 1; }
