# What the scripts that run DOSBox beside us share (sourced, not run): Debian's packages they
# need, and an Xvfb of its own for the run.

# install_missing WHO PACKAGE...: installs those of the Debian packages that are missing, through
# sudo when not root; WHO names the script in what it says.
install_missing() {
  local who="$1" p sudo=""
  shift
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "$who: installing ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# start_xvfb WHO SIZE WORK: an Xvfb of SIZE (e.g. 1280x1024x24) on a display number of its own
# choosing, so that other displays on the machine are left alone; its files in the folder WORK.
# Sets xvfb (its process, for the caller's clean-up) and exports DISPLAY and SDL's silent sound.
start_xvfb() {
  local who="$1" size="$2" work="$3"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    if [ -s "$work/display" ]; then break; fi
    sleep 0.05
  done
  if [ ! -s "$work/display" ]; then
    echo "$who: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  export SDL_AUDIODRIVER=dummy
}
