#!/usr/bin/env bash
# The Library page as a user waits for it: the real program started as a user starts it, on a fresh
# profile holding a seeded library, timed from outside from its start to the first frame of its
# window that looks as the window does once everything has arrived. Nothing is put into the page;
# library_window_bench times the same from inside the page, more exactly.
#
# The window is shot about every quarter second; the figure is the stamp of the first shot equal to
# the last one, taken once the program has been left alone for the given seconds. The web process's
# peak is the largest resident size seen by those shots.
#
# Usage: bench/library_start_bench.sh <build dir> [rounds, default 3] [counts..., default 100 100000]
#   FOLVENDRIX_BENCH_SECONDS  how long each start is watched (default 30)
#   FOLVENDRIX_BENCH_KEEP     keeps the shots and profiles in /tmp for a look
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-3}
shift 2 || shift $#
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100 100000)
seconds=${FOLVENDRIX_BENCH_SECONDS:-30}
program=$build/src/lib/folvendrix_desktop
seeder=$build/bench/folvendrix_library_window_bench
for tool in "$program" "$seeder"; do [ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 2; }; done
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" "$rounds" "${counts[@]}"; fi

work=$(mktemp -d /tmp/folvendrix-library-start-XXXXXX)
trap '[ -n "${FOLVENDRIX_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1 FOLVENDRIX_CONNECTOR_PORT=0
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME
for count in "${counts[@]}"; do "$seeder" --seed "$work/vault-$count" "$count"; done

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One start on library $1: prints "<ms to the settled frame> <web peak MiB> <web MiB at the end>".
start_once() {
  local count=$1 profile=$work/profile shots=$work/shots
  rm -rf "$profile" "$shots"
  mkdir -p "$profile/local/com.folvendrix.desktop" "$shots"
  cp -r "$work/vault-$count" "$profile/local/com.folvendrix.desktop/vault"
  local t0 pid window="" peak=0 last_rss=0 end t w rss
  t0=$(now_ms)
  HOME=$profile LOCALAPPDATA=$profile/local "$program" >/dev/null 2>&1 &
  pid=$!
  end=$((t0 + seconds * 1000))
  while [ "$(now_ms)" -lt $end ]; do
    t=$(($(now_ms) - t0))
    [ -n "$window" ] || window=$(xdotool search --all --pid "$pid" --name '^Folvendrix$' 2>/dev/null | head -1 || true)
    [ -z "$window" ] || import -window "$window" "$shots/$(printf %07d "$t").png" 2>/dev/null || true
    w=$(pgrep -P "$pid" -f WebKitWebProcess | head -1 || true)
    if [ -n "$w" ]; then
      rss=$(awk '/VmRSS/ {print $2}' "/proc/$w/status" 2>/dev/null || echo 0)
      [ "${rss:-0}" -gt "$peak" ] && peak=$rss
      last_rss=${rss:-0}
    fi
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local last first=""
  last=$(ls "$shots" | tail -1)
  for f in $(ls "$shots"); do
    if [ "$(compare -metric AE "$shots/$f" "$shots/$last" null: 2>&1 || true)" = "0" ]; then first=${f%.png}; break; fi
  done
  echo "$((10#${first:-0})) $((peak / 1024)) $((last_rss / 1024))"
}

declare -A times peaks ends
for round in $(seq 1 "$rounds"); do
  for count in "${counts[@]}"; do
    read -r ms mib end_mib < <(start_once "$count")
    times[$count]+="$ms "
    peaks[$count]+="$mib "
    ends[$count]+="$end_mib "
    echo "  $count, round $round: settled frame at $(awk -v m="$ms" 'BEGIN {printf "%.2f", m / 1000}') s from the start, web process peak $mib MiB, $end_mib MiB at ${seconds} s (load $(cut -d' ' -f1 /proc/loadavg))"
  done
done
spread() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR]}'; }
echo "min / median / max over $rounds rounds"
for count in "${counts[@]}"; do
  echo "$count: settled frame $(echo "${times[$count]}" | spread) ms, web process peak $(echo "${peaks[$count]}" | spread) MiB, at ${seconds} s $(echo "${ends[$count]}" | spread) MiB"
done
