#!/usr/bin/env bash
# web_folder_cycles.mjs on planted import graphs: it reports every circle of sibling folders, at
# the top, inside a room and deep inside one, and passes a graph whose folders only meet through a
# file of their parent, a test, a package or a folder below both.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/web_folder_cycles.mjs"
fixtures="$here/fixtures"
failed=0

if out=$(node "$check" <"$fixtures/folder-circles.json"); then
  echo "FAIL: the planted circles passed"
  failed=1
fi
for expected in \
  'FAIL: folders of (top) import each other in a circle: library, workspace' \
  'FAIL: folders of workspace/results import each other in a circle: screening, table' \
  'FAIL: folders of extraction_safety_admin/safety/monitors import each other in a circle: page, retrieval, run_log' \
  'FAIL: folders of shell/kit/a/b/c import each other in a circle: d, e' \
  '  workspace/results/table/table.tsx -> workspace/results/screening/model.ts'; do
  if ! grep -qxF -- "$expected" <<<"$out"; then
    echo "FAIL: missing from the report of the planted circles: $expected"
    failed=1
  fi
done

if ! out=$(node "$check" <"$fixtures/folder-no-circles.json"); then
  echo "FAIL: a graph without circles failed:"
  echo "$out"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "the report of the planted circles was:"
  node "$check" <"$fixtures/folder-circles.json" || true
fi
exit "$failed"
