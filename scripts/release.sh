#!/usr/bin/env bash
# Makes a release in dist/ from the commit checked out (HEAD), built from its own source archive:
#   zuv-intro_VERSION_amd64.deb      the Debian package (Release, stripped, dpkg-shlibdeps)
#   zuv-intro-VERSION-web.tar.gz     the web site, static files for any web server
#   zuv-intro-VERSION.html           the whole page in one file that runs from file://
#   zuv-intro-VERSION.tar.gz         the source (git archive)
#   SHA256SUMS
# One commit gives the same bytes, run after run and in any folder.
#   --check   then builds it all again in another folder and compares the sums (diffoscope says
#             what differs); checks them with the ecosystem's own tools: lintian,
#             desktop-file-validate, appstreamcli, mandoc and man's header of the manual page; the
#             package installed with apt-get and run (the golden run,
#             a video), then purged; the site served by python3 -m http.server and the single
#             file from file:// in headless Chromium; Lighthouse on the served page
# VERSION is CMake's project version. RELEASE_BUILD_DIR: where it builds (build-release/).
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    *) echo "release.sh: unknown option $1 (--check)" >&2; exit 64 ;;
  esac
done
jobs="${RELEASE_JOBS:-$(nproc)}"
out="${RELEASE_BUILD_DIR:-$root/build-release}"
dist="$root/dist"

"$root/scripts/setup.sh" --release

version="$(sed -nE 's/^project\(zuv-intro VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "release: no project version in CMakeLists.txt" >&2; exit 1; }
changelog="$(sed -nE '1s/^zuv-intro \(([^)]*)\).*/\1/p' "$root/packaging/changelog")"
if [ "$changelog" != "$version" ]; then
  echo "release: packaging/changelog's first entry is $changelog, the project version $version" >&2
  exit 1
fi
commit="$(git -C "$root" rev-parse --short HEAD)"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "release: the tree has changes not committed; the release is of HEAD ($commit) alone" >&2
fi
echo "release: zuv-intro $version from $commit" >&2

# The same commit gives the same bytes, made by anyone in any folder: every time in the artefacts
# is the commit's (cpack, gcc and the archives read SOURCE_DATE_EPOCH, tar is given it), entries are
# sorted and owned by root with the modes the umask leaves, gzip writes no name or time, and the
# compiler writes each build's folder as "." (DEB_BUILD_PATH: dpkg-buildflags' -ffile-prefix-map).
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct HEAD)"
export SOURCE_DATE_EPOCH
export LC_ALL=C.UTF-8 TZ=UTC
umask 022

source="zuv-intro-$version"
site="zuv-intro-$version-web"
# Makes the five files of a release into a folder, building in another.
build_release() {  # build folder, dist folder, a folder whose web libraries to reuse
  local out="$1" dist="$2" deps_from="$3"
  rm -rf "$dist" "$out/src" "$out/build" "$out/stage"
  mkdir -p "$dist" "$out"

  # --- The source: the archive of HEAD, which everything else is built from ---
  # Its modes 644 and 755, whatever a user's git configuration says.
  git -C "$root" -c tar.umask=0022 archive --format=tar --prefix="$source/" HEAD | gzip -9n \
    >"$dist/$source.tar.gz"
  mkdir -p "$out/src"
  tar -xzf "$dist/$source.tar.gz" -C "$out/src"
  local src="$out/src/$source"

  # --- The Debian package: a Release build with Debian's hardening flags, installed to /usr ---
  # Debian's places for a game: the program in /usr/games, its data in /usr/share/games/zuv-intro,
  # its module in /usr/lib/games/zuv-intro (out of the linker's path: no ldconfig in the scripts).
  # The program falls back on the installed data folder, never on the build's.
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all" DEB_BUILD_PATH="$out"
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DZUV_INSTALL_DATADIR=share/games/zuv-intro -DZUV_INSTALL_MODULEDIR=lib/games/zuv-intro \
    -DZUV_FALLBACK_DATA_DIR=/usr/share/games/zuv-intro -DZUV_TESTS=OFF -DZUV_BENCHMARKS=OFF >/dev/null
  cmake --build "$out/build" -j "$jobs" >/dev/null
  (cd "$out/build" && cpack -G DEB -B "$out/build/package" >/dev/null)
  cp "$out/build/package/zuv-intro_${version}_amd64.deb" "$dist/"

  # --- The web site, built from the same source (the web build's libraries reused when there) ---
  local web="$out/web"
  if [ ! -d "$web/deps-js" ] && [ -d "$deps_from/deps-js" ]; then
    mkdir -p "$web"
    cp -a "$deps_from/deps-js" "$deps_from/sources" "$deps_from/apt" "$web/" 2>/dev/null || true
  fi
  rm -rf "$web/native" "$web/wasm-js" "$web/check"
  WEB_BUILD_DIR="$web" WEB_JOBS="$jobs" "$src/scripts/web.sh" --no-serve
  rm -rf "$out/$site"
  cp -a "$web/site" "$out/$site"
  cp "$src/packaging/web/HOSTING.md" "$out/$site/README.md"
  # The AppStream metadata's screenshot, at the project's address where the site is.
  cp "$src/docs/images/scene-one-4x3.png" "$out/$site/"
  tar -C "$out" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=u+rwX,go=rX -cf - "$site" | gzip -9n >"$dist/$site.tar.gz"

  # --- The single file: the page with its scripts, styles, program and data inlined ---
  (cd "$src/packaging/web" && npm ci --no-audit --no-fund --loglevel=error >&2)
  node "$src/packaging/web/single.mjs" "$web/site" "$dist/zuv-intro-$version.html" "$version"

  (cd "$dist" && sha256sum -- * >SHA256SUMS)
}

build_release "$out" "$dist" "$root/build-web"
src="$out/src/$source"
echo "release: in $dist:" >&2
(cd "$dist" && ls -l -- * | awk '{printf "  %10d  %s\n", $5, $9}') >&2
echo "  $(gzip -9 -c "$dist/zuv-intro-$version.html" | wc -c) bytes: zuv-intro-$version.html gzip'd" >&2

[ "$check" = 1 ] || exit 0

# --- The checks ---
results="$out/check"
rm -rf "$results"
mkdir -p "$results"
deb="$dist/zuv-intro_${version}_amd64.deb"
# A failed check is noted and the others still run; the script fails at the end.
fail() { echo "release: FAILED: $*" >&2; echo "$*" >>"$results/failures"; }

echo "== the same bytes: a second build, in another folder" >&2
again="$out/again"
started=$SECONDS
# The web build's libraries are the first build's (compiling libopenmpt again would take minutes;
# they name no folder of theirs, see scripts/web.sh).
status=0
# In the background: a function run as a condition would go on past its failures.
build_release "$again" "$again/dist" "$out/web" >"$results/again.txt" 2>&1 &
wait $! || status=$?
if [ "$status" = 0 ]; then
  echo "release: the second build took $((SECONDS - started)) s" >&2
  if cmp -s "$dist/SHA256SUMS" "$again/dist/SHA256SUMS"; then
    echo "release: both builds give the same bytes:" >&2
    sed 's/^/  /' "$dist/SHA256SUMS" >&2
  else
    diff "$dist/SHA256SUMS" "$again/dist/SHA256SUMS" >&2 || true
    while read -r sum name; do
      [ "$(awk -v name="$name" '$2 == name { print $1 }' "$again/dist/SHA256SUMS")" = "$sum" ] &&
        continue
      report="$results/diffoscope-$name.txt"
      diffoscope --text "$report" "$dist/$name" "$again/dist/$name" >/dev/null 2>&1 || true
      echo "release: $name differs between the two builds; diffoscope (all of it in $report):" >&2
      head -n 300 "$report" >&2 2>/dev/null || true
      fail "$name is not the same in two builds"
    done <"$dist/SHA256SUMS"
  fi
else
  tail -n 50 "$results/again.txt" >&2
  fail "the second build ended with $status"
fi

echo "== lintian" >&2
lintian --fail-on error --display-info --info "$deb" 2>&1 | tee "$results/lintian.txt" >&2 ||
  fail "lintian reports errors"

contents="$results/contents"
dpkg-deb -x "$deb" "$contents"
echo "== desktop-file-validate, appstreamcli validate --no-net, mandoc -T lint" >&2
desktop-file-validate "$contents/usr/share/applications/zuv-intro.desktop" >&2 ||
  fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$contents"/usr/share/metainfo/*.metainfo.xml >&2 ||
  fail "appstreamcli validate"
gunzip -c "$contents/usr/share/man/man6/zuv-intro.6.gz" >"$results/zuv-intro.6"
mandoc -T lint -W style "$results/zuv-intro.6" >&2 || fail "mandoc -T lint"
header="$(MANWIDTH=80 man -l "$results/zuv-intro.6" 2>&1 | head -n 1)"
case "$header" in
  *"zuv-intro Manual"*) echo "release: man heads the page: $header" >&2 ;;
  *) fail "man heads the page: $header" ;;
esac

echo "== the package installed: the golden run, a video, the version" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if dpkg-query -W -f='${Status}' zuv-intro 2>/dev/null | grep -q 'install ok installed'; then
  fail "zuv-intro is installed already: not installing over it"
else
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$deb" \
    >"$results/apt-install.txt" 2>&1 || { cat "$results/apt-install.txt" >&2; fail "apt-get install"; }
  export PATH="$PATH:/usr/games"
  run="$results/installed"
  mkdir -p "$run"
  (
    cd "$run"
    [ "$(zuv-intro --version)" = "zuv-intro $version" ] || fail "zuv-intro --version says $(zuv-intro --version)"
    zuv-intro --headless --seed 1996 --keys auto --record frames/ >console.txt ||
      fail "the installed program's golden run ended with $?"
    node "$src/packaging/web/recording_hashes.mjs" "$src/tests/golden/intro.hashes" frames >hashes.txt
    if cmp -s hashes.txt "$src/tests/golden/intro.hashes"; then
      echo "release: the installed program gives the golden run ($(wc -l <hashes.txt) hashes)" >&2
    else
      diff "$src/tests/golden/intro.hashes" hashes.txt >&2 || true
      fail "the installed program's run differs from the golden run"
    fi
    rm -rf frames
    status=0
    zuv-intro --headless --seed 1996 --keys auto --max-retraces 350 --record x.mp4 \
      >/dev/null 2>video.txt || status=$?
    streams="$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 x.mp4 2>&1 | tr '\n' ' ')"
    if [ "$status" = 124 ] && [ "$streams" = "h264 aac " ]; then
      echo "release: the installed program records x.mp4 ($streams, $(stat -c %s x.mp4) bytes)" >&2
    else
      cat video.txt >&2
      fail "--record x.mp4 ended with $status and made: $streams"
    fi
    rm -f x.mp4
  ) || fail "the installed program's checks stopped"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y zuv-intro >"$results/apt-purge.txt" 2>&1 ||
    fail "apt-get purge"
  [ ! -e /usr/games/zuv-intro ] || fail "/usr/games/zuv-intro is still there after the purge"
fi

echo "== the site served by python3 -m http.server, the single file from file://, Lighthouse" >&2
served="$results/served"
mkdir -p "$served"
tar -xzf "$dist/$site.tar.gz" -C "$served"
RELEASE_SITE="$served/$site" RELEASE_HTML="$dist/zuv-intro-$version.html" \
RELEASE_GOLDEN="$src/tests/golden/intro.hashes" RELEASE_OUTPUT="$results" \
  node --test "$src/packaging/web/release.test.mjs" >&2 || fail "the page's checks"

if [ -s "$results/failures" ]; then
  echo "release: $(wc -l <"$results/failures") checks FAILED (results in $results)" >&2
  exit 1
fi
echo "release: every check passed (results in $results)" >&2
