#!/usr/bin/env bash
# Start of the desktop program to the first paint of its main window, and its memory once idle,
# each against a bare WebKitGTK window showing one page (folvendrix_bare_webview, the floor)
# started the same way in the same run.
#
# Cold runs get a fresh profile each (new LOCALAPPDATA and HOME, so the web view's stores and
# caches, and the GL shader cache, are empty); warm runs start again on one profile that has run
# before. Each round starts the program and the bare window cold, then both warm; which of the two
# goes first alternates from round to round, so load from other work on the machine falls on both
# alike. One unmeasured start of each first brings their files into the page cache and fills the
# warm profiles.
#
# First paint comes from folvendrix_paint_probe (bench/paint_probe.cpp): the first moment a window
# whose _NET_WM_PID is this run's process shows more than one colour. A window from an earlier run
# has another pid, and a blank window is one colour, so neither can count. First text is the first
# frame with text in it (many colours): the program first draws its page's outline, the bare
# window's page has text in its first frame. Memory is the resident
# set of the process and all its descendants (the web view's processes) a fixed time after start.
#
# Usage: bench/startup_bench.sh <folvendrix_desktop> [rounds, default 3]
#   FOLVENDRIX_PAINT_PROBE   the probe (default: bench/folvendrix_paint_probe of the same build)
#   FOLVENDRIX_BARE_WEBVIEW  the floor (default: bench/folvendrix_bare_webview of the same build)
#   FOLVENDRIX_IDLE_SECONDS  seconds from the start to reading memory (default 30)
#   FOLVENDRIX_GPU_POLICY    passed on to the program: always, on-demand or never
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
bench_dir=$(dirname "$program")/../../bench
probe=${FOLVENDRIX_PAINT_PROBE:-$bench_dir/folvendrix_paint_probe}
bare=${FOLVENDRIX_BARE_WEBVIEW:-$bench_dir/folvendrix_bare_webview}
idle=${FOLVENDRIX_IDLE_SECONDS:-30}
case "${FOLVENDRIX_GPU_POLICY:-}" in
  "" | always | on-demand | never) ;;
  *) echo "FOLVENDRIX_GPU_POLICY must be always, on-demand or never" >&2; exit 2 ;;
esac
[ -x "$probe" ] || { echo "no paint probe at $probe (build the folvendrix_paint_probe target)" >&2; exit 2; }
[ -x "$bare" ] || { echo "no bare window at $bare (build the folvendrix_bare_webview target)" >&2; exit 2; }
probe=$(realpath "$probe")
bare=$(realpath "$bare")
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$program" "$rounds"; fi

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
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One start of $1 (program or bare) on the profile in $work/$2: sets paint_ms, text_ms, rss_kib, web_kib,
# memory_text.
start_once() {
  local who=$1 profile=$2
  export LOCALAPPDATA="$work/$profile/local" HOME="$work/$profile/home"
  mkdir -p "$LOCALAPPDATA" "$HOME"
  local start pid stamps status=0 binary=$program
  [ "$who" = bare ] && binary=$bare
  start=$(date +%s%N)
  "$binary" >/dev/null 2>&1 &
  pid=$!
  stamps=$("$probe" "$pid" 30000) || status=$?
  if [ "$status" -eq 0 ]; then
    local stamp=($stamps)
    paint_ms=$(((stamp[1] - start) / 1000000))
    text_ms=$(((stamp[2] - start) / 1000000))
    local wait_ms=$((start / 1000000 + idle * 1000 - $(now_ms)))
    [ "$wait_ms" -gt 0 ] && sleep "$(awk -v ms="$wait_ms" 'BEGIN {printf "%.3f", ms / 1000}')"
    local p name rss own=0 network=0 other=0
    rss_kib=0 web_kib=0
    for p in "$pid" $(descendants "$pid"); do
      rss=$(kib VmRSS "/proc/$p/status")
      rss_kib=$((rss_kib + rss))
      name=$(cat "/proc/$p/comm" 2>/dev/null || true)
      case "$p:$name" in
        "$pid":*) own=$rss ;;
        *:WebKitWebProces*) web_kib=$((web_kib + rss)) ;;
        *:WebKitNetworkPr*) network=$((network + rss)) ;;
        *) other=$((other + rss)) ;;
      esac
    done
    memory_text="resident $((rss_kib / 1024)) MiB (itself $((own / 1024)), web content $((web_kib / 1024)), network $((network / 1024)), other $((other / 1024)))"
  fi
  local children alive
  children=$(descendants "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The web view's processes end with their parent; make sure, so none runs into the next start.
  for _ in $(seq 1 100); do
    alive=""
    for p in $children; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.02
  done
  for p in $children; do kill -9 "$p" 2>/dev/null || true; done
  [ "$status" -eq 0 ] || { echo "$who $profile: the window never painted" >&2; exit 1; }
}

# min/median/max of the numbers given, with `scale` applied and `digits` decimals.
spread() { # digits scale numbers...
  local digits=$1 scale=$2
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v d="$digits" -v s="$scale" '{a[NR] = $1 * s}
    END {printf "%.*f / %.*f / %.*f", d, a[1], d, a[int((NR + 1) / 2)], d, a[NR]}'
}
ratios() { # "a b ..." "x y ...": the ratios a/x, b/y, ...
  paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '{printf "%.4f\n", $1 / $2}'
}

echo "first paint of the main window under ${DISPLAY}, GPU policy ${FOLVENDRIX_GPU_POLICY:-default}; memory ${idle} s after each start"
echo "the program against a bare WebKitGTK window, $rounds rounds"
start_once program warm-program
start_once bare warm-bare
declare -A paint text rss web
for round in $(seq 1 "$rounds"); do
  order="program bare"
  [ $((round % 2)) -eq 0 ] && order="bare program"
  for kind in cold warm; do
    for who in $order; do
      profile=warm-$who
      [ "$kind" = cold ] && profile="cold-$who-$round"
      start_once "$who" "$profile"
      paint[$who-$kind]+="$paint_ms "
      text[$who-$kind]+="$text_ms "
      rss[$who-$kind]+="$rss_kib "
      web[$who-$kind]+="$web_kib "
      printf 'round %d %-4s %-7s first paint %5d ms, first text %5d ms, %s\n' "$round" "$kind" "$who" "$paint_ms" "$text_ms" "$memory_text"
      [ "$kind" = cold ] && rm -rf "${work:?}/$profile"
    done
  done
done

echo
echo "min / median / max over $rounds rounds; ratio = the program / the bare window in the same round"
for kind in cold warm; do
  printf '%s first paint: program %s ms, bare %s ms, ratio %s\n' "$kind" \
    "$(spread 0 1 ${paint[program-$kind]})" "$(spread 0 1 ${paint[bare-$kind]})" \
    "$(spread 2 1 $(ratios "${paint[program-$kind]}" "${paint[bare-$kind]}"))"
  printf '%s first text: program %s ms, bare %s ms, ratio %s\n' "$kind" \
    "$(spread 0 1 ${text[program-$kind]})" "$(spread 0 1 ${text[bare-$kind]})" \
    "$(spread 2 1 $(ratios "${text[program-$kind]}" "${text[bare-$kind]}"))"
done
for kind in cold warm; do
  printf '%s idle resident, all processes: program %s MiB, bare %s MiB, ratio %s\n' "$kind" \
    "$(spread 0 0.0009765625 ${rss[program-$kind]})" "$(spread 0 0.0009765625 ${rss[bare-$kind]})" \
    "$(spread 2 1 $(ratios "${rss[program-$kind]}" "${rss[bare-$kind]}"))"
  printf '%s idle resident, web content: program %s MiB, bare %s MiB, ratio %s\n' "$kind" \
    "$(spread 0 0.0009765625 ${web[program-$kind]})" "$(spread 0 0.0009765625 ${web[bare-$kind]})" \
    "$(spread 2 1 $(ratios "${web[program-$kind]}" "${web[bare-$kind]}"))"
done
