#!/usr/bin/env bash
# check_install.sh CMAKE BUILD_DIR PREFIX LIBDIR INCLUDEDIR DATADIR CC CXX [COMMAND_FILES]:
# installs the build into a fresh PREFIX and checks what lands there: exactly
# the expected files (public headers only: libcryptor.h, and the C++ headers
# in their folders under include/libcryptor/), the C API's shared library
# behind its SONAME links, archives that hold the objects of every part of
# the toolkit, and the two pkg-config files: CXX builds the C++ consumer
# through libcryptor-cxx (whose flags carry -std=c++20), CC builds the C
# consumer as pedantic C99 through libcryptor-c (whose flags carry no C++
# flag) against the shared library, found at run time through the rpath of
# pkg-config's libdir, against the archive in a program that is otherwise
# dynamic and, with --static, in a static program; each runs, and each
# dynamic program that holds an archive binds at load (-z now, from the .pc).
# COMMAND_FILES, space-separated, are the cryptor command's files (the
# program and its man page) where the build makes them; the installed
# command must run.
set -u
cmake=$1 build=$2 prefix=$3 libdir=$4 includedir=$5 datadir=$6 cc=$7 cxx=$8 command_files=${9:-}
here=$(cd "$(dirname "$0")" && pwd)
status=0

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || {
  cat "$prefix.log"
  exit 1
}

expected=$(sed "/^$/d" <<LIST | sort
$includedir/libcryptor.h
$includedir/libcryptor/base/byte_order.h
$includedir/libcryptor/base/cxx20.h
$includedir/libcryptor/base/wipe.h
$includedir/libcryptor/cryptor/cryptor.h
$includedir/libcryptor/cryptor/cryptor_batch.h
$includedir/libcryptor/digest/crc32.h
$includedir/libcryptor/digest/hash_ops.h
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
$libdir/libcryptor-c.a
$libdir/libcryptor-c.so
$libdir/libcryptor-c.so.2
$libdir/libcryptor-c.so.2.0.0
$libdir/libcryptor-cxx.a
$libdir/libcryptor.so
$libdir/pkgconfig/libcryptor-c.pc
$libdir/pkgconfig/libcryptor-cxx.pc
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

# archive_holds ARCHIVE OBJECTS...: each object is a member of the archive.
archive_holds() {
  local archive=$1 members object
  shift
  members=$(ar t "$prefix/$libdir/$archive") || { status=1; return; }
  for object in "$@"; do
    grep -qx "$object\.cc\.o" <<< "$members" || {
      echo "$archive lacks $object.cc.o; it holds:" $members
      status=1
    }
  done
}
toolkit="md5 sha1 sha256 hmac crc32 tea tea_framed cryptor"
# shellcheck disable=SC2086  # the objects are words
archive_holds libcryptor-cxx.a $toolkit
# shellcheck disable=SC2086
archive_holds libcryptor-c.a $toolkit libcryptor default_key

link=$(readlink "$prefix/$libdir/libcryptor-c.so")
link2=$(readlink "$prefix/$libdir/libcryptor-c.so.2")
if [ "$link" != libcryptor-c.so.2 ] || [ "$link2" != libcryptor-c.so.2.0.0 ]; then
  echo "libcryptor-c.so -> $link, libcryptor-c.so.2 -> $link2: not the SONAME chain"
  status=1
fi

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
cxx_flags=$(pkg-config --cflags --libs libcryptor-cxx) || exit 1
c_flags=$(pkg-config --cflags --libs libcryptor-c) || exit 1
c_static_flags=$(pkg-config --static --cflags --libs libcryptor-c) || exit 1
c_libdir=$(pkg-config --variable=libdir libcryptor-c) || exit 1
grep -qw -- -std=c++20 <<< "$cxx_flags" || { echo "libcryptor-cxx.pc lacks -std=c++20"; status=1; }
if grep -q -- -std <<< "$c_flags $c_static_flags"; then
  echo "libcryptor-c.pc gives C a language flag: $c_flags"
  status=1
fi
c_strict=(-std=c99 -pedantic -Wall -Wextra -Werror)
out=$prefix.pkg-config-consumer
# shellcheck disable=SC2086  # the flags are words
{
  "$cxx" -o "$out" "$here/consumer.cc" $cxx_flags && "$out"
} || status=1
# shellcheck disable=SC2086
{
  "$cc" "${c_strict[@]}" -o "$out-c" "$here/consumer.c" $c_flags \
    -Wl,-rpath,"$c_libdir" && "$out-c"
} || status=1
readelf -dW "$out-c" | grep -q 'Shared library: \[libcryptor-c\.so\.2\]' || {
  echo "the C consumer does not load libcryptor-c.so.2"
  status=1
}
# The archive beside the shared library: chosen with -Bstatic in a dynamic
# program, or by a static link.
# shellcheck disable=SC2086
{
  "$cc" "${c_strict[@]}" -o "$out-c-archive" "$here/consumer.c" \
    $(pkg-config --cflags libcryptor-c) -Wl,-Bstatic $(pkg-config --static --libs libcryptor-c) \
    -Wl,-Bdynamic && "$out-c-archive"
} || status=1
# shellcheck disable=SC2086
{
  "$cc" "${c_strict[@]}" -static -o "$out-c-static" "$here/consumer.c" $c_static_flags \
    && "$out-c-static"
} || status=1
for program in "$out-c-archive" "$out-c-static"; do
  if readelf -dW "$program" | grep -q 'libcryptor-c'; then
    echo "$program needs the shared library"
    status=1
  fi
done
# The dynamic programs that hold an archive bind every symbol at load.
for program in "$out" "$out-c-archive"; do
  readelf -dW "$program" | grep -Eq '\((FLAGS|FLAGS_1)\).*\b(BIND_NOW|NOW)\b' || {
    echo "$program binds lazily: the .pc file lacks -z now"
    status=1
  }
done

[ $status -eq 0 ] && echo "install into $prefix ok"
exit $status
