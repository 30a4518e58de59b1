#!/usr/bin/env bash
# The real program started while another process holds the library's opening lock (as a copy
# of it still opening the library does): its window is not left black but says, in dark text on
# a light page, that it waits for the library; once the lock is let go the Library page paints.
set -u
program=$1
out=$2
rm -rf "$out"
mkdir -p "$out/local/com.folvendrix.desktop/vault"
export LOCALAPPDATA="$out/local" HOME="$out"
lock="$out/local/com.folvendrix.desktop/vault/.opening.lock"

# A port of its own for the connector, so this copy stays clear of any other one.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export FOLVENDRIX_CONNECTOR_PORT=$port

# The other holder: a process of its own with the lock, until the file "release" appears.
flock -x "$lock" -c "while [ ! -e '$out/release' ]; do sleep 0.05; done" &
holder=$!
for _ in $(seq 1 100); do
  flock -n -x "$lock" true 2>/dev/null || break
  sleep 0.05
done

"$program" >"$out/stdout.log" 2>"$out/stderr.log" &
pid=$!
trap 'touch "$out/release"; kill "$pid" "$holder" 2>/dev/null || true; wait 2>/dev/null || true' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- program stderr"; cat "$out/stderr.log" || true
  exit 1
}

id=""
for _ in $(seq 1 300); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Folvendrix"/ {print $1; exit}')
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
[ -n "$id" ] || fail "no window titled Folvendrix"

# Of every 100,000 pixels of the shot, how many are near a colour.
near() {
  convert "$1" -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:round(mean*100000)]" info: \
    2>/dev/null || echo 0
}

light=0 text=0
for _ in $(seq 1 150); do
  import -window "$id" "$out/waiting.png" 2>/dev/null || true
  if [ -s "$out/waiting.png" ]; then
    light=$(near "$out/waiting.png" "#ffffff" 3%)
    text=$(near "$out/waiting.png" "#1E2238" 8%)
    [ "$light" -ge 50000 ] 2>/dev/null && [ "$text" -ge 15 ] 2>/dev/null && break
  fi
  sleep 0.2
done
[ "$light" -ge 50000 ] 2>/dev/null || fail "the waiting window is not a light page ($light in 100,000 pixels)"
[ "$text" -ge 15 ] 2>/dev/null || fail "the waiting window shows no text ($text in 100,000 pixels)"
[ "$(near "$out/waiting.png" "#1a33b6" 0%)" -lt 10 ] || fail "the application's page showed before the library was open"
kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting"
echo "waiting: $light light and $text text-colour pixels in 100,000; screenshot $out/waiting.png"

touch "$out/release"
wait "$holder" 2>/dev/null
band=0
for _ in $(seq 1 150); do
  import -window "$id" "$out/opened.png" 2>/dev/null || true
  if [ -s "$out/opened.png" ]; then
    band=$(near "$out/opened.png" "#1a33b6" 0%)
    [ "$band" -ge 250 ] 2>/dev/null && break
  fi
  sleep 0.2
done
[ "$band" -ge 250 ] || fail "the Library page did not paint once the library was free ($band in 100,000 pixels)"
echo "opened: $band primary-colour pixels in 100,000; screenshot $out/opened.png"
