#!/usr/bin/env bash
# Fetches and builds, for the Windows cross-build, the two libraries the production record links:
# SQLite's amalgamation (sqlite3.c, compiled by our own build) from Debian's sqlite3 source package,
# and libpq (static, without TLS: Debian has no OpenSSL for MinGW) from Debian's postgresql-15
# source package; and the two that audio conversion links, libsndfile (static, without its external
# codec libraries: FLAC, Ogg Vorbis, Opus and MP3 are not read on Windows) and libsoxr, from
# Debian's libsndfile and libsoxr source packages. Sources come through `apt-get source` with a source list of this script's own,
# so the machine's apt configuration is left as it is. Everything lands in DIR (kept between runs:
# a finished step is not done again).
#   bash scripts/windows-deps.sh DIR
# Gives DIR/sqlite/{sqlite3.c,sqlite3.h}, DIR/libpq/{include,lib}, DIR/audio/{include,lib} and
# DIR/licences/.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=${1:?usage: windows-deps.sh DIR}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
host=x86_64-w64-mingw32
jobs=${PELLRUN_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}

if [ -f "$deps/sqlite/done" ] && [ -f "$deps/libpq/done" ] && [ -f "$deps/audio/done" ]; then
  exit 0
fi

apt_dir="$deps/apt"
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User=root
)
fetch_sources() {  # package...
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache" "$apt_dir/src"
  if [ ! -f "$apt_dir/sources.list" ]; then
    cat >"$apt_dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
    apt-get "${apt_options[@]}" -qq update
  fi
  (cd "$apt_dir/src" && apt-get "${apt_options[@]}" -qq source --download-only "$@" >/dev/null)
}
unpack() {  # package, folder
  rm -rf "$2"
  dpkg-source --no-check -x "$(ls "$apt_dir/src/$1"_*.dsc | tail -1)" "$2" >/dev/null
  rm -f "$(dirname "$2")/$1"_*.orig*.tar.*  # dpkg-source's links to the tarballs
}

if [ ! -f "$deps/sqlite/done" ]; then
  echo "== SQLite from Debian's sqlite3 source"
  fetch_sources sqlite3
  unpack sqlite3 "$deps/sqlite-src"
  mkdir -p "$deps/sqlite-build" "$deps/sqlite" "$deps/licences"
  # The amalgamation is generated on the build machine (it needs tclsh), then compiled for Windows
  # by our own build.
  (cd "$deps/sqlite-build" && "$deps/sqlite-src/configure" --disable-tcl >configure.log 2>&1 &&
    make -j"$jobs" sqlite3.c >make.log 2>&1)
  cp "$deps/sqlite-build/sqlite3.c" "$deps/sqlite-build/sqlite3.h" "$deps/sqlite/"
  cp "$deps/sqlite-src/LICENSE.md" "$deps/licences/SQLite.txt"
  rm -rf "$deps/sqlite-src" "$deps/sqlite-build"
  touch "$deps/sqlite/done"
fi

if [ ! -f "$deps/libpq/done" ]; then
  echo "== libpq from Debian's postgresql-15 source"
  fetch_sources postgresql-15
  unpack postgresql-15 "$deps/pg-src"
  build="$deps/pg-build"
  rm -rf "$build"
  mkdir -p "$build"
  (cd "$build" && "$deps/pg-src/configure" --host=$host CC=$host-gcc-posix \
    --without-readline --without-zlib --without-icu --without-openssl --without-gssapi \
    --without-ldap --without-lz4 --without-zstd --without-libxml --without-llvm \
    >configure.log 2>&1) || { tail -20 "$build/configure.log"; exit 1; }
  make -C "$build/src/include" -j"$jobs" >"$build/make.log" 2>&1
  make -C "$build/src/common" -j"$jobs" libpgcommon_shlib.a >>"$build/make.log" 2>&1
  make -C "$build/src/port" -j"$jobs" libpgport_shlib.a >>"$build/make.log" 2>&1
  make -C "$build/src/interfaces/libpq" -j"$jobs" all-static-lib >>"$build/make.log" 2>&1 ||
    { tail -20 "$build/make.log"; exit 1; }
  mkdir -p "$deps/libpq/include" "$deps/libpq/lib" "$deps/licences"
  # On Windows libpq's makefile gives a DLL and its import library; the static library is made
  # here from the same objects (win32ver.o is the DLL's version resource).
  (cd "$build/src/interfaces/libpq" && $host-ar crs "$deps/libpq/lib/libpq.a" \
    $(ls ./*.o | grep -v win32ver.o))
  cp "$build/src/common/libpgcommon_shlib.a" "$deps/libpq/lib/libpgcommon.a"
  cp "$build/src/port/libpgport_shlib.a" "$deps/libpq/lib/libpgport.a"
  # libpq brings its own small pthread for Windows (its own mutex type) under the names MinGW's
  # winpthreads defines for std::thread: renamed inside libpq, each keeps its own.
  for name in pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init \
    pthread_mutex_lock pthread_mutex_unlock; do
    echo "$name pq_$name"
  done >"$build/pthread-names"
  for lib in "$deps"/libpq/lib/*.a; do
    $host-objcopy --redefine-syms="$build/pthread-names" "$lib"
  done
  cp "$deps/pg-src/src/interfaces/libpq/libpq-fe.h" "$deps/pg-src/src/include/postgres_ext.h" \
    "$deps/libpq/include/"
  cp "$build/src/include/pg_config_ext.h" "$deps/libpq/include/"
  cp "$deps/pg-src/COPYRIGHT" "$deps/licences/PostgreSQL.txt"
  rm -rf "$deps/pg-src" "$build"
  touch "$deps/libpq/done"
fi

if [ ! -f "$deps/audio/done" ]; then
  echo "== libsndfile and libsoxr from Debian's libsndfile and libsoxr sources"
  fetch_sources libsndfile libsoxr
  toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
  cmake_static() {  # source, build, options...
    local source=$1 build=$2
    shift 2
    rm -rf "$build"
    { cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps/audio" \
        -DBUILD_SHARED_LIBS=OFF "$@" && cmake --build "$build" -j"$jobs" &&
        cmake --install "$build"; } >"$build.log" 2>&1 || { tail -20 "$build.log"; exit 1; }
  }
  unpack libsoxr "$deps/soxr-src"
  cmake_static "$deps/soxr-src" "$deps/soxr-build" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  unpack libsndfile "$deps/sndfile-src"
  # Without the external libraries libsndfile still reads WAV (PCM, float, A-law, u-law, IMA and
  # MS ADPCM, GSM), W64, RF64, AIFF, AU, CAF and the other formats it implements itself.
  cmake_static "$deps/sndfile-src" "$deps/sndfile-build" -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
    -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_MANPAGES=OFF \
    -DINSTALL_PKGCONFIG_MODULE=OFF
  mkdir -p "$deps/licences"
  cp "$deps/sndfile-src/COPYING" "$deps/licences/libsndfile.txt"
  cat "$deps/soxr-src/LICENCE" "$deps/soxr-src/COPYING.LGPL" >"$deps/licences/libsoxr.txt"
  rm -rf "$deps/audio/share" "$deps/audio/doc" "$deps/audio/lib/cmake" "$deps/audio/lib/pkgconfig"
  rm -rf "$deps/soxr-src" "$deps/soxr-build" "$deps/sndfile-src" "$deps/sndfile-build" \
    "$deps"/soxr-build.log "$deps"/sndfile-build.log
  touch "$deps/audio/done"
fi
