#!/bin/sh
# build_debs.sh SOURCE WORK OUT VERSION: builds the Debian packages of
# debian/ (cryptor, libcryptor-c2, libcryptor-c-dev) with dpkg-buildpackage
# from a copy of SOURCE in WORK (so that nothing is written into SOURCE or
# its parent), checks them with lintian, which must report no error, and
# copies the three .deb files into OUT. VERSION is the project's version, which
# debian/changelog must carry. DEB_BUILD_OPTIONS passes through (parallel=N).
set -eu
source=$(cd "$1" && pwd)
work=$2
out=$3
version=$4

changelog=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
case $changelog in
  "$version"-*) ;;
  *)
    echo "build_debs: debian/changelog is at $changelog, the project at $version" >&2
    exit 1
    ;;
esac

rm -rf "$work"
tree=$work/libcryptor-$version
mkdir -p "$tree" "$out"
# The files of the checkout (tracked and new, as they are now), or of an
# unpacked tree without its build folders.
if git -C "$source" rev-parse --show-toplevel > /dev/null 2>&1; then
  (cd "$source" && git ls-files -z -c -o --exclude-standard | xargs -0 tar -cf - --no-recursion) |
    tar -C "$tree" -xf -
else
  tar -C "$source" -cf - --exclude=./build --exclude=./dist --exclude=node_modules . |
    tar -C "$tree" -xf -
fi

(cd "$tree" && dpkg-buildpackage -us -uc -b) > "$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log"
  echo "build_debs: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
  exit 1
}
changes=$(ls "$work"/libcryptor_"$changelog"_*.changes)
# Errors fail the build; warnings and notes are listed.
lintian --fail-on error "$changes" > "$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"
  echo "build_debs: lintian reports errors" >&2
  exit 1
}
cat "$work/lintian.log"
# The -dbgsym packages (the detached debug info) stay in WORK.
for deb in "$work"/*.deb; do
  case $deb in *-dbgsym_*) continue ;; esac
  cp "$deb" "$out/"
  echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
done
