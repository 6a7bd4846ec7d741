#!/bin/sh
# fetch_arm_jvm.sh ROOT: unpacks Debian's 32-bit ARM (armel, softfp) OpenJDK 17
# runtime and the libraries it needs into ROOT, to be run with qemu-arm -L ROOT.
# The packages cannot be installed beside the host JDK without upgrading host
# packages, so they are unpacked instead. Nothing happens when ROOT already
# holds the VM. Needs root the first time (a foreign architecture is added so
# apt can download armel packages).
set -eu
root=$1
java=$root/usr/lib/jvm/java-17-openjdk-armel/bin/java
[ -x "$java" ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx armel ||
   ! dpkg --print-foreign-architectures | grep -qx armhf; then
  dpkg --add-architecture armhf
  dpkg --add-architecture armel
  apt-get update -q
fi
# apt refuses to plan an armel install beside the host JDK; the armhf plan
# names the same packages.
pkgs=$(apt-get install -s --no-install-recommends openjdk-17-jre-headless:armhf |
       awk '/^Inst / && $2 ~ /:armhf$/ { sub(/:armhf$/, ":armel", $2); print $2 }')
work=$(mktemp -d)
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -q $pkgs libatomic1:armel)
mkdir -p "$root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$root"; done
[ -x "$java" ] || { echo "fetch_arm_jvm: no VM at $java" >&2; exit 1; }
