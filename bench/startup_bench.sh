#!/usr/bin/env bash
# Start of the desktop program to the first paint of its main window, and its memory once idle.
# Cold runs get a fresh profile each (new LOCALAPPDATA and HOME, so the web view's stores and
# caches, and the GL shader cache, are empty); warm runs start again on one profile that has run
# before. Both kinds alternate, so load from other work on the machine falls on both alike. One
# unmeasured start first brings the program's files into the page cache and fills the warm profile.
#
# First paint comes from folvendrix_paint_probe (bench/paint_probe.cpp): the first moment a window
# whose _NET_WM_PID is this run's process shows more than one colour. A window from an earlier run
# has another pid, and a blank window is one colour, so neither can count.
#
# Usage: bench/startup_bench.sh <folvendrix_desktop> [runs of each kind, default 5]
#   FOLVENDRIX_PAINT_PROBE   the probe (default: bench/folvendrix_paint_probe of the same build)
#   FOLVENDRIX_IDLE_SECONDS  wait after the paint before reading memory (default 3)
#   FOLVENDRIX_GPU_POLICY    passed on to the program: always, on-demand or never
set -euo pipefail
program=$(realpath "$1")
runs=${2:-5}
probe=${FOLVENDRIX_PAINT_PROBE:-$(dirname "$program")/../../bench/folvendrix_paint_probe}
idle=${FOLVENDRIX_IDLE_SECONDS:-3}
case "${FOLVENDRIX_GPU_POLICY:-}" in
  "" | always | on-demand | never) ;;
  *) echo "FOLVENDRIX_GPU_POLICY must be always, on-demand or never" >&2; exit 2 ;;
esac
[ -x "$probe" ] || { echo "no paint probe at $probe (build the folvendrix_paint_probe target)" >&2; exit 2; }
probe=$(realpath "$probe")
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$program" "$runs"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1
# Every per-user folder follows HOME, so a new HOME is a new profile.
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME

descendants() { # pid: the pids of all its children, theirs, and so on
  local child
  for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done
}
kib() { # field, file: a "Name:  123 kB" field in KiB, 0 when the process is gone
  { cat "$2" 2>/dev/null || true; } | awk -v f="$1:" '$1 == f {n = $2} END {print n + 0}'
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One start on the profile in $work/$1: sets window_ms, paint_ms, rss_kib, pss_kib, memory_text.
start_once() {
  export LOCALAPPDATA="$work/$1/local" HOME="$work/$1/home"
  mkdir -p "$LOCALAPPDATA" "$HOME"
  local start pid stamps status=0
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  stamps=$("$probe" "$pid" 30000) || status=$?
  if [ "$status" -eq 0 ]; then
    window_ms=$(( (${stamps% *} - start) / 1000000 ))
    paint_ms=$(( (${stamps#* } - start) / 1000000 ))
    sleep "$idle"
    local p name rss own=0 web=0 network=0 other=0
    rss_kib=0 pss_kib=0
    for p in "$pid" $(descendants "$pid"); do
      rss=$(kib VmRSS "/proc/$p/status")
      pss_kib=$((pss_kib + $(kib Pss "/proc/$p/smaps_rollup")))
      rss_kib=$((rss_kib + rss))
      name=$(cat "/proc/$p/comm" 2>/dev/null || true)
      case "$p:$name" in
        "$pid":*) own=$rss ;;
        *:WebKitWebProces*) web=$((web + rss)) ;;
        *:WebKitNetworkPr*) network=$((network + rss)) ;;
        *) other=$((other + rss)) ;;
      esac
    done
    memory_text="resident $((rss_kib / 1024)) MiB (program $((own / 1024)), web content $((web / 1024)), network $((network / 1024)), other $((other / 1024))), proportional $((pss_kib / 1024)) MiB"
  fi
  local children
  children=$(descendants "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The web view's processes end with the program; make sure, so none runs into the next start.
  for _ in $(seq 1 100); do
    alive=""
    for p in $children; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.02
  done
  for p in $children; do kill -9 "$p" 2>/dev/null || true; done
  [ "$status" -eq 0 ] || { echo "$1: the window never painted" >&2; exit 1; }
}

echo "first paint of the main window under ${DISPLAY}, GPU policy ${FOLVENDRIX_GPU_POLICY:-default}, memory ${idle} s after it"
start_once warm >/dev/null
declare -A window paint rss pss
for run in $(seq 1 "$runs"); do
  for kind in cold warm; do
    profile=$kind
    [ "$kind" = cold ] && profile="cold-$run"
    start_once "$profile"
    window[$kind]+="$window_ms "
    paint[$kind]+="$paint_ms "
    rss[$kind]+="$rss_kib "
    pss[$kind]+="$pss_kib "
    printf '%s %d: window %5d ms, first paint %5d ms, %s\n' "$kind" "$run" "$window_ms" "$paint_ms" "$memory_text"
    [ "$kind" = cold ] && rm -rf "${work:?}/$profile"
  done
done
for kind in cold warm; do
  m() { printf '%s\n' ${1} | median; }
  printf 'median %s start over %d runs: window %d ms, first paint %d ms, idle resident %d MiB, proportional %d MiB\n' \
    "$kind" "$runs" "$(m "${window[$kind]}")" "$(m "${paint[$kind]}")" \
    "$(( $(m "${rss[$kind]}") / 1024 ))" "$(( $(m "${pss[$kind]}") / 1024 ))"
done
