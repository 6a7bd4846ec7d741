#!/bin/sh
# fetch_arm64_python.sh DIR: unpacks Debian's arm64 Python 3.11 into DIR/python-root-arm64: the
# interpreter and its standard library, which run the Python package's suite under qemu-aarch64
# (-L ROOT), and the development headers' pyconfig.h, which the aarch64 wheel is cross-built
# against (the rest of the headers are the host's: Debian's /usr/include/python3.11/pyconfig.h
# picks the architecture's own file). The packages are unpacked, not installed, as the JVMs of
# build/root-<arch> are (tests/scripts/fetch_target_root.sh); a root that already holds this
# list of packages is kept. Every apt and dpkg call holds /tmp/apt.lock.
set -eu
dir=$1
root=$dir/python-root-arm64
want="python3.11-minimal libpython3.11-minimal libpython3.11-stdlib libpython3.11-dev libc6 zlib1g
libexpat1 libffi8 libssl3"
want=$(echo $want)
is_fetched() { [ -f "$root/.packages" ] && [ "$(cat "$root/.packages")" = "$want" ]; }
is_fetched && exit 0

mkdir -p "$dir"
exec 9>"$root.lock"
flock 9
is_fetched && exit 0
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  flock /tmp/apt.lock dpkg --add-architecture arm64
  flock /tmp/apt.lock apt-get update -q
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chown _apt "$work" 2>/dev/null || chmod 777 "$work"  # apt downloads as its own user
(cd "$work" && flock /tmp/apt.lock apt-get download -qq $(for p in $want; do echo "$p:arm64"; done))
rm -rf "$root"
mkdir -p "$root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$root"; done
rm -f "$root"/usr/lib/python3.11/config-3.11-aarch64-linux-gnu/*.a  # the static libpython
[ -x "$root/usr/bin/python3.11" ] || { echo "fetch_arm64_python: no $root/usr/bin/python3.11" >&2; exit 1; }
[ -f "$root/usr/include/aarch64-linux-gnu/python3.11/pyconfig.h" ] ||
  { echo "fetch_arm64_python: no arm64 pyconfig.h" >&2; exit 1; }
echo "$want" > "$root.packages.tmp" && mv "$root.packages.tmp" "$root/.packages"
