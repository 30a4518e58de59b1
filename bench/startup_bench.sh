#!/usr/bin/env bash
# Cold start of the desktop program to the first paint of its main window, and resident
# memory once it is up. Runs under its own virtual display; prints one line per run and the
# median. Usage: bench/startup_bench.sh <folvendrix_desktop> [runs]
set -euo pipefail
program=$(realpath "$1")
runs=${2:-5}
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$program" "$runs"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1
times=()
for run in $(seq 1 "$runs"); do
  export LOCALAPPDATA="$work/local-$run" HOME="$work/home-$run"
  mkdir -p "$LOCALAPPDATA" "$HOME"
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  painted=""
  for _ in $(seq 1 2000); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Folvendrix"/ {print $1; exit}')
    if [ -n "$id" ] && import -window "$id" "$work/shot.png" 2>/dev/null; then
      band=$(convert "$work/shot.png" -fill black +opaque "#1b4d8f" -fill white -opaque "#1b4d8f" \
        -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0)
      if [ "$band" -ge 100000 ]; then painted=$(date +%s%N); break; fi
    fi
    sleep 0.02
  done
  sleep 1
  own=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  web=0
  for child in $(pgrep -P "$pid" || true); do
    web=$((web + $(awk '/VmRSS/ {print $2}' "/proc/$child/status" 2>/dev/null || echo 0)))
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [ -n "$painted" ] || { echo "run $run: never painted"; exit 1; }
  ms=$(( (painted - start) / 1000000 ))
  times+=("$ms")
  echo "run $run: first paint ${ms} ms, resident ${own} KiB program + ${web} KiB web view processes"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median cold start to first paint: ${median} ms over $runs runs"
