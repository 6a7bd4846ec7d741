#!/bin/sh
# fetch_arm_peers.sh ROOT [ARCH PACKAGE...]: unpacks Debian packages of
# architecture ARCH, headers and static libraries, into ROOT for the
# instruction counts of the peers; without ARCH, the 32-bit ARM (armel,
# softfp) OpenSSL and zlib. A package already unpacked into ROOT is skipped.
# Needs root the first time (ARCH is added as a foreign architecture so apt
# can download its packages). Every apt and dpkg call holds /tmp/apt.lock,
# which other jobs on a shared machine take too.
set -eu
root=$1
shift
arch=armel
if [ $# -gt 0 ]; then
  arch=$1
  shift
fi
[ $# -gt 0 ] || set -- libssl3 libssl-dev zlib1g zlib1g-dev
stamps=$root/.unpacked
missing=
for p in "$@"; do
  [ -f "$stamps/$p" ] || missing="$missing $p:$arch"
done
[ -n "$missing" ] || exit 0

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  flock /tmp/apt.lock dpkg --add-architecture "$arch"
  flock /tmp/apt.lock apt-get update -q
fi
work=$(mktemp -d)
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086  # the package names are words
(cd "$work" && flock /tmp/apt.lock apt-get download -q $missing)
mkdir -p "$root" "$stamps"
for deb in "$work"/*.deb; do flock /tmp/apt.lock dpkg-deb -x "$deb" "$root"; done
for p in "$@"; do touch "$stamps/$p"; done
