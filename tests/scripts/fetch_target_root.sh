#!/bin/sh
# fetch_target_root.sh DIR ARCH...: for each Debian architecture ARCH
# (armel, arm64, i386), unpacks Debian's OpenJDK 17 runtime, the libraries it
# needs, and OpenSSL's libcrypto and zlib with their headers into
# DIR/root-ARCH. The JVM runs the JUnit suite against the library built for
# that ABI (under qemu-user with -L ROOT, or through ROOT's own loader), and
# the differential suites link their peers from there.
#
# The packages cannot be installed beside the host's without upgrading host
# packages (libc6 among them), so they are unpacked instead. A root that
# already holds this list of packages is kept. Needs root the first time: the
# foreign architectures are added so apt can download their packages. Every
# apt and dpkg call holds /tmp/apt.lock, which other jobs on the machine
# share; ROOT.lock keeps two builds from filling the same root at once.
set -eu
dir=$1
shift
peers="libssl3 libssl-dev zlib1g zlib1g-dev"
want="openjdk-17-jre-headless libatomic1 $peers"
apt_locked() { flock /tmp/apt.lock "$@"; }
is_fetched() { [ -f "$dir/root-$1/.packages" ] && [ "$(cat "$dir/root-$1/.packages")" = "$want" ]; }

# apt refuses to plan an armel install beside the host JDK; the armhf plan
# names the same packages.
plan_arch() { if [ "$1" = armel ]; then echo armhf; else echo "$1"; fi; }

missing=
for arch in "$@"; do
  is_fetched "$arch" && continue
  for a in "$arch" "$(plan_arch "$arch")"; do
    dpkg --print-foreign-architectures | grep -qx "$a" || missing="$missing $a"
  done
done
if [ -n "$missing" ]; then
  for a in $(echo $missing | tr ' ' '\n' | sort -u); do apt_locked dpkg --add-architecture "$a"; done
  apt_locked apt-get update -q
fi

fetch() {
  arch=$1
  root=$dir/root-$arch
  exec 9>"$root.lock"
  flock 9
  is_fetched "$arch" && return 0
  from=:$(plan_arch "$arch")
  jvm=$(apt_locked apt-get install -s --no-install-recommends "openjdk-17-jre-headless$from" |
        awk -v from="$from" '/^Inst / && substr($2, length($2) - length(from) + 1) == from {
                               print substr($2, 1, length($2) - length(from)) }')
  [ -n "$jvm" ] || { echo "fetch_target_root: no plan for the $arch JVM" >&2; return 1; }
  work=$(mktemp -d)
  chown _apt "$work" 2>/dev/null || chmod 777 "$work"  # apt downloads as its own user
  pkgs=$(for p in $jvm libatomic1 $peers; do echo "$p:$arch"; done | sort -u)
  (cd "$work" && apt_locked apt-get download -qq $pkgs) || { rm -rf "$work"; return 1; }
  rm -rf "$root"
  mkdir -p "$root"
  for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$root"; done
  rm -rf "$work"
  java=$root/usr/lib/jvm/java-17-openjdk-$arch/bin/java
  [ -x "$java" ] || { echo "fetch_target_root: no VM at $java" >&2; return 1; }
  echo "$want" > "$root/.packages"
}

mkdir -p "$dir"
status=0
for arch in "$@"; do
  (fetch "$arch") || status=1
done
exit $status
