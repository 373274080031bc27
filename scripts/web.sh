#!/usr/bin/env bash
# Sets up, builds and serves the web build: the intro compiled to WebAssembly with a page around
# it, in build-web/site/ (static files: any web server will do), served on http://127.0.0.1:8086/.
#   --port N      serve on port N
#   --no-serve    build only
#   --test        build, then run the web tests (node; Chromium, Firefox and WebKitGTK) instead of serving
# libopenmpt and zlib are compiled with emscripten from Debian 12's source packages (the
# native build's versions, so that the page's sound is the native sound); the data files and the
# console font tables come from a native build in build-web/native/.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${WEB_BUILD_DIR:-$root/build-web}"
port=8086
serve=1
run_tests=0
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    --no-serve) serve=0; shift ;;
    --test) serve=0; run_tests=1; shift ;;
    *) echo "web.sh: unknown option $1 (--port N, --no-serve, --test)" >&2; exit 64 ;;
  esac
done
case "$port" in ''|*[!0-9]*) echo "web.sh: --port needs a number" >&2; exit 64 ;; esac
jobs="${WEB_JOBS:-6}"

"$root/scripts/setup.sh" --web

# Debian's emscripten runs its tools with the node on PATH, which finds Debian's node modules
# (acorn and friends) only through NODE_PATH when that node is not Debian's own.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

# --- Sources: apt-get source through a private sources list and state folder ---
apt_dir="$out/apt"
apt_options=(-o "Dir::Etc::SourceList=$root/web/debian-sources.list"
             -o "Dir::Etc::SourceParts=/dev/null" -o "Dir::State::Lists=$apt_dir/lists")
apt_update() {
  local list
  mkdir -p "$apt_dir"
  list="$(cksum <"$root/web/debian-sources.list")"
  if [ "$(cat "$apt_dir/updated" 2>/dev/null)" != "$list" ]; then
    mkdir -p "$apt_dir/lists/partial"
    apt-get "${apt_options[@]}" update >>"$apt_dir/log" 2>&1 || { cat "$apt_dir/log" >&2; exit 1; }
    echo "$list" >"$apt_dir/updated"
  fi
}
# The source of an installed package, unpacked once into build-web/sources/. The installed version
# when the archive still has it; otherwise (a security update replaced it) the newest Debian
# revision of the same upstream version that can be fetched.
source_of() {  # binary package; prints "folder version"
  local package version dir candidates=()
  read -r package version <<<"$(dpkg-query -W -f='${source:Package} ${source:Version}' "$1")"
  for dir in "$out/sources/$package-"*/.unpacked; do
    if [ -f "$dir" ] && [ "$(cat "$dir")" = "$version" ]; then
      echo "$(dirname "$dir") $(basename "$(dirname "$dir")" | sed "s/^$package-//")"
      return
    fi
  done
  apt_update
  mapfile -t candidates < <(apt-cache "${apt_options[@]}" showsrc "$package" |
    sed -n 's/^Version: //p' | sort -rVu | awk -v v="$version" -v u="${version%-*}" '
      { n = $0; sub(/-[^-]*$/, "", n) } $0 != v && n == u')
  for candidate in "$version" "${candidates[@]}"; do
    dir="$out/sources/$package-$candidate"
    rm -rf "$dir" "$out/sources/download"
    mkdir -p "$out/sources/download"
    if (cd "$out/sources/download" &&
      apt-get "${apt_options[@]}" source --download-only "$package=$candidate" &&
      dpkg-source --no-check -x ./*.dsc "$dir") >>"$apt_dir/log" 2>&1; then
      rm -rf "$out/sources/download"
      [ "$candidate" = "$version" ] || echo "web: $package $version is not to be had; building $candidate" >&2
      echo "$version" >"$dir/.unpacked"
      echo "$dir $candidate"
      return
    fi
  done
  rm -rf "$out/sources/download"
  echo "web: cannot get a source of $package ${version%-*} from Debian (see $apt_dir/log)" >&2
  exit 1
}

# Compiles a list of sources (relative to a folder) with em++/emcc into a static library, in
# parallel; an object is remade when its source is newer.
compile_library() {  # library path, source folder, compiler, flags (one string), sources...
  local library="$1" folder="$2" compiler="$3" flags="$4"
  shift 4
  local objects="$library.objects"
  # Other flags: every object is made again.
  if [ "$(cat "$objects/flags" 2>/dev/null)" != "$compiler $flags" ]; then
    rm -rf "$objects"
    mkdir -p "$objects"
    echo "$compiler $flags" >"$objects/flags"
  fi
  printf '%s\n' "$@" | COMPILER="$compiler" FLAGS="$flags" FOLDER="$folder" OBJECTS="$objects" \
    xargs -P "$jobs" -I{} sh -c '
      object="$OBJECTS/$(echo "{}" | tr / _).o"
      if [ ! -f "$object" ] || [ "$FOLDER/{}" -nt "$object" ]; then
        $COMPILER $FLAGS -c "$FOLDER/{}" -o "$object.tmp" && mv "$object.tmp" "$object"
      fi'
  rm -f "$library"
  emar rcs "$library" "$objects"/*.o
}

# C++ exceptions are thrown through JavaScript in every library of the build: the program ends by
# unwinding (platform::ProcessEnd), and Asyncify (the page's waits) can unwind through these; it
# cannot through WebAssembly's own.
eh_flags="-fexceptions"
deps="$out/deps-js"
mkdir -p "$deps/lib/pkgconfig" "$deps/include"

# A library's objects name its sources by the source folder's own name (libopenmpt-0.6.9-1/...,
# in the messages of its assertions) and never by where that folder is: the program is then the
# same bytes whatever folder it is built in.
map_flags() {  # source folder: the flags that map it
  echo "-ffile-prefix-map=$1=$(basename "$1")"
}
# Whether a library is built from this source version with these flags (the source folder's path
# left out: a build folder copied from elsewhere keeps its libraries).
built() {  # library, source version, source folder, flags
  [ -f "$deps/lib/$1.a" ] && [ "$(cat "$deps/$1.version" 2>/dev/null)" = "$2" ] &&
    [ "$(cat "$deps/$1.flags" 2>/dev/null)" = "${4//"$3"/SOURCE}" ]
}
built_as() {  # library, source version, source folder, flags: notes what it is built from
  echo "$2" >"$deps/$1.version"
  echo "${4//"$3"/SOURCE}" >"$deps/$1.flags"
}

# zlib for the PNG screenshots and recordings (src/capture/private/png.cpp).
read -r src version <<<"$(source_of zlib1g-dev)"
flags="-O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H $(map_flags "$src")"
if ! built libz "$version" "$src" "$flags"; then
  echo "web: compiling zlib $version" >&2
  compile_library "$deps/lib/libz.a" "$src" emcc "$flags" \
    adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c \
    inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  cp "$src/zlib.h" "$src/zconf.h" "$deps/include/"
  built_as libz "$version" "$src" "$flags"
fi
# libopenmpt: the library's sources as its own automake file lists them (about 130 files, none
# needing an outside library for the formats we play).
read -r src openmpt_version <<<"$(source_of libopenmpt-dev)"
# The version strings its configure script would define.
svn="$(sed -nE 's/^AC_DEFINE\(\[(MPT_SVN[A-Z]+)\], \[("[^"]*")\].*/-D\1=\2/p' "$src/configure.ac" | tr '\n' ' ')"
flags="-std=c++17 -O2 $eh_flags -fvisibility=hidden -DLIBOPENMPT_BUILD -DMPT_PACKAGE=true $svn -I$src -I$src/src -I$src/common -I$src/build/svn_version $(map_flags "$src")"
if ! built libopenmpt "$openmpt_version" "$src" "$flags"; then
  mapfile -t sources < <(grep -E '^(MPT_FILES_(SRC_MPT|SRC_OPENMPT|COMMON|SOUNDBASE|SOUNDLIB|SOUNDDSP)|libopenmpt_la_SOURCES) \+= .*\.cpp$' "$src/Makefile.am" | awk '{print $3}')
  echo "web: compiling libopenmpt $openmpt_version (${#sources[@]} files)" >&2
  compile_library "$deps/lib/libopenmpt.a" "$src" em++ "$flags" "${sources[@]}"
  mkdir -p "$deps/include/libopenmpt"
  cp "$src"/libopenmpt/libopenmpt*.h "$src"/libopenmpt/libopenmpt*.hpp "$deps/include/libopenmpt/"
  built_as libopenmpt "$openmpt_version" "$src" "$flags"
fi
# Written every time: a build folder copied from elsewhere names its own library.
cat >"$deps/lib/pkgconfig/libopenmpt.pc" <<PC
Name: libopenmpt
Description: libopenmpt $openmpt_version for emscripten
Version: ${openmpt_version%%-*}
Libs: $deps/lib/libopenmpt.a
Cflags: -I$deps/include
PC

# --- The native build: data files, console font tables, the native program to compare with ---
native="$out/native"
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUV_TESTS=OFF \
  -DZUV_BENCHMARKS=OFF -DZUV_WINDOW=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target zuv-intro zuv_data generated/console_fonts.cpp >/dev/null

# --- libopenmpt's sound: the web build's library must render our tunes exactly as the native one ---
check="$out/check"
mkdir -p "$check"
if [ "$(cat "$check/libopenmpt.checked" 2>/dev/null)" != "$openmpt_version js" ] ||
   [ "$root/web/check/render_tune.cpp" -nt "$check/libopenmpt.checked" ]; then
  # shellcheck disable=SC2046
  c++ -std=c++20 -O2 -o "$check/render_tune" "$root/web/check/render_tune.cpp" \
    $(pkg-config --cflags --libs libopenmpt)
  em++ -std=c++20 -O2 $eh_flags -I"$deps/include" -o "$check/render_tune.js" \
    "$root/web/check/render_tune.cpp" "$deps/lib/libopenmpt.a" -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  for tune in qom5.zuv qom6.zuv; do
    "$check/render_tune" "$native/data/$tune" 120 "$check/native.f32"
    node --no-experimental-fetch "$check/render_tune.js" "$native/data/$tune" 120 "$check/web.f32"
    if ! cmp -s "$check/native.f32" "$check/web.f32"; then
      echo "web: libopenmpt $openmpt_version for emscripten renders $tune differently from the native one" >&2
      exit 1
    fi
  done
  echo "web: libopenmpt $openmpt_version renders both tunes bit for bit as the native library" \
    "($(($(stat -c %s "$check/web.f32") / 4)) floats of sound and channel VUs each)" >&2
  rm -f "$check/native.f32" "$check/web.f32"
  echo "$openmpt_version js" >"$check/libopenmpt.checked"
fi

# --- The web build: this project's CMakeLists.txt with emscripten's toolchain ---
wasm="$out/wasm-js"
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" cmake -S "$root" -B "$wasm" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$eh_flags -include $root/web/compat/atomic_ref.h" -DCMAKE_EXE_LINKER_FLAGS="$eh_flags" \
  -DZUV_NATIVE_BUILD="$native" \
  -DZLIB_LIBRARY="$deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$deps/include" >/dev/null
cmake --build "$wasm" -j "$jobs"

# --- The page's muxer (mediabunny) and the test drivers (playwright-core for the chromium on PATH,
# puppeteer-core for firefox-esr; neither downloads a browser), as web/package-lock.json fixes them ---
if [ ! -d "$root/web/node_modules/mediabunny" ] || [ ! -d "$root/web/node_modules/puppeteer-core" ] ||
   [ "$root/web/package-lock.json" -nt "$root/web/node_modules/.package-lock.json" ]; then
  (cd "$root/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
fi

# --- The site: static files ---
site="$out/site"
rm -rf "$site.new"
mkdir -p "$site.new"
# The page's modules and its speaker's worklet (web/*.js), the program, the data files as
# data/files.txt lists them (the page reads the list too).
cp "$root/web/index.html" "$root/web/"*.js "$root/data/files.txt" "$site.new/"
cp "$wasm/web/zuv-page.js" "$wasm/web/zuv-page.wasm" "$site.new/"
# The muxer of the page's videos (web/video.js loads it with the first one): mediabunny's ES module
# build (named .js: every server knows its type), its licence notice (MPL-2.0) at its head.
cp "$root/web/node_modules/mediabunny/dist/bundles/mediabunny.min.mjs" "$site.new/mediabunny.js"
grep -v '^#' "$root/data/files.txt" | while read -r name; do
  [ -z "$name" ] || cp "$native/data/$name" "$site.new/"
done
rm -rf "$site"
mv "$site.new" "$site"
echo "web: site in $site ($(du -sh "$site" | cut -f1))" >&2

if [ "$run_tests" = 1 ]; then
  # The engines' tests make the single offline file as the release does (esbuild).
  if [ ! -d "$root/packaging/web/node_modules/esbuild" ] || [ "$root/packaging/web/package-lock.json" -nt "$root/packaging/web/node_modules/.package-lock.json" ]; then
    (cd "$root/packaging/web" && npm ci --no-audit --no-fund --loglevel=error >&2)
  fi
  # Every test file of web/test/, so that none is left out.
  WEB_BUILD_DIR="$out" exec node --test "$root"/web/test/*.test.mjs
fi
if [ "$serve" = 1 ]; then
  exec node "$root/web/serve.mjs" "$site" --port "$port"
fi
