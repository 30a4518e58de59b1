#!/usr/bin/env bash
# The rooms form a strict stack: no cycle among the project's targets, the browser host links
# nothing of the desktop's windows, storage or HTTP client, only the HTTPS room links libcurl,
# every source that reads the build settings lies in a target that links their target, the
# library's storage knows no frame, and only the shell includes the shell.
# Usage: rooms_test.sh <source dir>
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A configuration of its own, so the build being tested is left alone.
cmake -S "$src" -B "$work/build" -G Ninja --graphviz="$work/targets.dot" >/dev/null
# Edges as "from to" by target name, from the comments the graph writer puts on each edge.
sed -n 's|.*-> "node[0-9]*".*// \(.*\) -> \(.*\)$|\1 \2|p' "$work/targets.dot" | sort -u > "$work/edges"
[ -s "$work/edges" ] || fail "no link edges found in the target graph"

# A test's own discovery step shows as an edge to itself; every other loop is a cycle.
awk '$1 != $2 && $1 ~ /^folvendrix/ && $2 ~ /^folvendrix/' "$work/edges" > "$work/project_edges"
if ! tsort "$work/project_edges" >/dev/null 2>"$work/tsort"; then
  fail "the project's targets link in a cycle:"; cat "$work/tsort"
fi

closure() { # target: everything it links, directly or not
  local -A seen=() ; local queue=("$1") next
  while ((${#queue[@]})); do
    next=${queue[0]}; queue=("${queue[@]:1}")
    while read -r to; do
      [ -n "${seen[$to]:-}" ] && continue
      seen[$to]=1; queue+=("$to"); echo "$to"
    done < <(awk -v t="$next" '$1 == t {print $2}' "$work/edges")
  done
}
host=$(closure folvendrix-browser-host)
[ -n "$host" ] || fail "the browser host's links were not found"
for banned in PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::SQLITE3 CURL::libcurl folvendrix_https folvendrix_frame \
              folvendrix_frame_gtk folvendrix_vault folvendrix_platform_gtk; do
  grep -qxF "$banned" <<<"$host" && fail "the browser host links $banned"
done

# libcurl below the HTTPS room only (benchmarks and tests talk to their stand-ins with it).
curl_users=$(awk '$2 == "CURL::libcurl" && $1 ~ /^folvendrix/ && $1 != "folvendrix_https" && $1 !~ /_bench$/ {print $1}' \
  "$work/edges")
[ -z "$curl_users" ] || fail "rooms other than the HTTPS room link libcurl: $curl_users"
grep -q '^folvendrix_https CURL::libcurl$' "$work/edges" || fail "the HTTPS room does not link libcurl"

cd "$src"
curl_sources=$(grep -rl 'curl_easy_init\|curl/curl.h' src --include='*.cpp' --include='*.hpp' | grep -v '^src/https/' || true)
[ -z "$curl_sources" ] || fail "sources outside the HTTPS room use libcurl: $curl_sources"

# The generated settings header is reached through its target only: each source that includes
# it lies in a folder whose list defines a target linking folvendrix_build_settings, and no
# list adds the header's folder by path.
while read -r file; do
  dir=$(dirname "$file")
  while [ ! -f "$dir/CMakeLists.txt" ] && [ "$dir" != . ]; do dir=$(dirname "$dir"); done
  targets=$(sed -n 's/^ *\(add_library\|add_executable\|folvendrix_test\|folvendrix_standin_window_test\)(\([A-Za-z0-9_-]*\).*/\2/p' "$dir/CMakeLists.txt")
  linked=0
  for t in $targets; do
    grep -qxF "$t folvendrix_build_settings" "$work/edges" && linked=1
  done
  ((linked)) || fail "$file includes the build settings but no target of $dir/CMakeLists.txt links folvendrix_build_settings"
done < <(grep -rl '#include "config/build_settings.hpp"' src config browser_host tests --include='*.cpp' --include='*.hpp' || true)
by_path=$(grep -rlE 'config/(generated|settings)' --include=CMakeLists.txt --include='*.cmake' src config browser_host tests bench cmake |
  grep -v '^config/CMakeLists.txt$' || true)
[ -z "$by_path" ] || fail "lists that reach the build settings by include path: $by_path"

storage=$(grep -rlE '#include "(frame|lib|config)/' src/vault --include='*.cpp' --include='*.hpp' | grep -v '^src/vault/commands/' || true)
[ -z "$storage" ] || fail "the library's storage includes the frame, the shell or the configuration: $storage"
engine=$(grep -rl '#include "retrieval_free/' src/retrieval --include='*.cpp' --include='*.hpp' || true)
[ -z "$engine" ] || fail "the retrieval engine includes the free-copy phase above it: $engine"
upward=$(grep -rl '#include "lib/' src browser_host --include='*.cpp' --include='*.hpp' | grep -v '^src/lib/' || true)
[ -z "$upward" ] || fail "rooms below the shell include it: $upward"

exit $failed
