#!/bin/bash
# check_debs.sh DEBS WORK CACHE PROGRAM CONSUMER_PROJECT CTEST: installs
# the Debian packages in DEBS (cryptor, libcryptor-c2, libcryptor-c-dev) into
# a fresh root in WORK and uses them there as a user of a Debian machine
# would, without LD_LIBRARY_PATH or any path of this build:
#   - the root holds Debian's gcc, libc6-dev, pkgconf and what they depend on,
#     downloaded with apt-get into CACHE (kept while the plan is the same) and
#     unpacked, with a dpkg database that lists them, so that `dpkg --root -i`
#     checks the packages' dependencies against real versions and runs
#     libc-bin's ldconfig trigger as on an installed system;
#   - chrooted there, the command runs and has its man page; the C99 PROGRAM is
#     built through pkg-config against the shared library, and as a static
#     program against the archive, and both run;
#   - CONSUMER_PROJECT (the find_package consumer) builds PROGRAM against the
#     CMake package of the root's /usr, with the host's CMake (CTEST).
# Needs root (chroot, dpkg --root); exits 77 (skipped) otherwise.
set -u
debs=$(cd "$1" && pwd) work=$(realpath -m "$2") cache=$3 program=$4 consumer=$5 ctest=$6
[ "$(id -u)" = 0 ] || { echo "check_debs: needs root (chroot); skipped"; exit 77; }
status=0
apt_locked() { flock /tmp/apt.lock "$@"; }

# The plan: every package that gcc, libc6-dev and pkgconf need on a machine
# that has nothing, as NAME=VERSION.
wanted=(gcc libc6-dev pkgconf dash libc-bin)
empty=$(mktemp)
plan=$(apt_locked apt-get -q -o Dir::State::status="$empty" -o Debug::NoLocking=1 install -s \
         --no-install-recommends "${wanted[@]}" | awk '/^Inst /{ gsub(/[()]/, "", $3); print $2 "=" $3 }' | sort)
rm -f "$empty"
[ -n "$plan" ] || { echo "check_debs: apt has no plan for ${wanted[*]}"; exit 1; }
if [ ! -f "$cache/plan" ] || [ "$(cat "$cache/plan")" != "$plan" ]; then
  rm -rf "$cache"
  mkdir -p "$cache"
  chown _apt "$cache" 2> /dev/null || chmod 777 "$cache" # apt downloads as its own user
  # shellcheck disable=SC2086  # the plan is words
  (cd "$cache" && apt_locked apt-get download -qq $plan) || { echo "check_debs: download failed"; exit 1; }
  echo "$plan" > "$cache/plan"
fi

root=$work/root
rm -rf "$work"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
  "$root/tmp" "$root/dev"
chmod 1777 "$root/tmp"
touch "$root/var/lib/dpkg/available" "$root/var/lib/dpkg/triggers/File"
for deb in "$cache"/*.deb; do
  dpkg-deb -x "$deb" "$root" || exit 1
  dpkg-deb -f "$deb" | sed '1a Status: install ok installed' >> "$root/var/lib/dpkg/status"
  echo >> "$root/var/lib/dpkg/status"
  name=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && name=$name:$(dpkg-deb -f "$deb" Architecture)
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./$|/.|' -e 's|^\.||' -e 's|/$||' \
    > "$root/var/lib/dpkg/info/$name.list"
done
# libc-bin's interest in the ldconfig trigger and the script that answers it.
libc_bin=$(ls "$cache"/libc-bin_*.deb)
dpkg-deb --ctrl-tarfile "$libc_bin" | tar -xO ./postinst > "$root/var/lib/dpkg/info/libc-bin.postinst"
chmod 755 "$root/var/lib/dpkg/info/libc-bin.postinst"
echo libc-bin > "$root/var/lib/dpkg/triggers/ldconfig"
mknod -m 666 "$root/dev/null" c 1 3

dpkg --root="$root" --log="$work/dpkg.log" -i "$debs"/cryptor_*.deb "$debs"/libcryptor-c2_*.deb \
  "$debs"/libcryptor-c-dev_*.deb > "$work/dpkg.out" 2>&1 || {
  cat "$work/dpkg.out"
  echo "check_debs: dpkg --root -i failed"
  exit 1
}
grep -q '=> /usr/lib/.*/libcryptor-c\.so\.2$' <(chroot "$root" /sbin/ldconfig -p) || {
  echo "check_debs: the ldconfig cache of the root lacks libcryptor-c.so.2"
  status=1
}

# in_root COMMAND: runs a shell command in the root with a bare environment.
chroot=$(command -v chroot)
in_root() { env -i PATH=/usr/bin:/bin HOME=/tmp "$chroot" "$root" /bin/sh -c "$1"; }

# FIPS 180-4: SHA-256 of "abc".
abc=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
got=$(printf abc | in_root 'cryptor sha256')
[ "$got" = "$abc  -" ] || { echo "cryptor sha256 in the root: '$got'"; status=1; }
got=$(in_root 'cryptor --version')
[ "$got" = "cryptor (libcryptor) 2.0.0" ] || { echo "cryptor --version in the root: '$got'"; status=1; }
[ -s "$root/usr/share/man/man1/cryptor.1.gz" ] || { echo "no man page in the root"; status=1; }

cp "$program" "$root/tmp/program.c"
strict="-std=c99 -pedantic -Wall -Wextra -Werror"
in_root "cd /tmp && gcc $strict -o shared program.c \$(pkg-config --cflags --libs libcryptor-c) \
           && ./shared" || { echo "the program against the shared library failed"; status=1; }
in_root "cd /tmp && gcc $strict -static -o static program.c \
           \$(pkg-config --static --cflags --libs libcryptor-c) && ./static" || {
  echo "the static program failed"
  status=1
}
readelf -dW "$root/tmp/shared" | grep -q 'Shared library: \[libcryptor-c\.so\.2\]' || {
  echo "the program does not load libcryptor-c.so.2"
  status=1
}
if readelf -dW "$root/tmp/shared" | grep -Eq 'RPATH|RUNPATH'; then
  echo "the program carries a run path: pkg-config gave more than the system's folders"
  status=1
fi

"$ctest" --build-and-test "$consumer" "$work/find_package" --build-generator "Unix Makefiles" \
  --build-options -DCMAKE_PREFIX_PATH="$root/usr" -DCONSUMER_C_ONLY=ON \
  -DCONSUMER_C_SOURCE="$program" \
  --test-command "$ctest" --output-on-failure --no-tests=error > "$work/find_package.log" 2>&1 || {
  cat "$work/find_package.log"
  status=1
}

# The root takes some 240 MB: kept only to look into a failure.
if [ $status -eq 0 ]; then
  rm -rf "$root"
  echo "the Debian packages install and work in a fresh root"
fi
exit $status
