#!/usr/bin/env bash
# check_install.sh CMAKE BUILD_DIR PREFIX LIBDIR INCLUDEDIR DATADIR CXX [COMMAND_FILES]:
# installs the build into a fresh PREFIX and checks what lands there: exactly
# the expected files (public headers only, in their folders under
# include/libcryptor/), a static core
# that holds the objects of every part of the toolkit, and a pkg-config file
# with which CXX builds and links the consumer program, which then runs.
# COMMAND_FILES, space-separated, are the cryptor command's files (the
# program and its man page) where the build makes them; the installed
# command must run.
set -u
cmake=$1 build=$2 prefix=$3 libdir=$4 includedir=$5 datadir=$6 cxx=$7 command_files=${8:-}
here=$(cd "$(dirname "$0")" && pwd)
status=0

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || {
  cat "$prefix.log"
  exit 1
}

expected=$(sed "/^$/d" <<LIST | sort
$includedir/libcryptor/base/byte_order.h
$includedir/libcryptor/base/wipe.h
$includedir/libcryptor/cryptor/cryptor.h
$includedir/libcryptor/digest/crc32.h
$includedir/libcryptor/digest/hmac.h
$includedir/libcryptor/digest/md5.h
$includedir/libcryptor/digest/sha1.h
$includedir/libcryptor/digest/sha256.h
$includedir/libcryptor/tea/tea.h
$includedir/libcryptor/tea/tea_framed.h
$libdir/cmake/libcryptor/libcryptorConfig.cmake
$libdir/cmake/libcryptor/libcryptorConfigVersion.cmake
$libdir/cmake/libcryptor/libcryptorTargets-CONFIG.cmake
$libdir/cmake/libcryptor/libcryptorTargets.cmake
$libdir/libcryptor.so
$libdir/libcryptor_core.a
$libdir/pkgconfig/libcryptor-core.pc
$datadir/java/ostyx-android-context.jar
$datadir/java/ostyx-javadoc.jar
$datadir/java/ostyx-sources.jar
$datadir/java/ostyx.jar
$(for f in $command_files; do echo "$f"; done)
LIST
)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' \
              | sed -E 's|libcryptorTargets-[a-z]+\.cmake$|libcryptorTargets-CONFIG.cmake|' | sort)
if [ "$installed" != "$expected" ]; then
  echo "installed files differ from the expected list (< expected, > installed):"
  diff <(echo "$expected") <(echo "$installed")
  status=1
fi

if [ -n "$command_files" ]; then
  printf abc | "$prefix/${command_files%% *}" sha256 > "$prefix.sha256" || status=1
  grep -q '^ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -$' "$prefix.sha256" || {
    echo "the installed command does not hash: $(cat "$prefix.sha256")"
    status=1
  }
fi

members=$(ar t "$prefix/$libdir/libcryptor_core.a") || exit 1
for object in md5 sha1 sha256 hmac crc32 tea tea_framed cryptor; do
  grep -qx "$object\.cc\.o" <<< "$members" || {
    echo "libcryptor_core.a lacks $object.cc.o; it holds:" $members
    status=1
  }
done

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs libcryptor-core) || exit 1
# shellcheck disable=SC2086  # the flags are words
"$cxx" -std=c++20 -o "$prefix.pkg-config-consumer" "$here/consumer.cc" $flags || status=1
"$prefix.pkg-config-consumer" || status=1

[ $status -eq 0 ] && echo "install into $prefix ok"
exit $status
