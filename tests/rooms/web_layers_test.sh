#!/usr/bin/env bash
# The web application's layers: the kit imports no feature, no feature imports the app, features
# meet only at each other's index.ts and the app takes them from there, no files import each other in
# a loop (dependency-cruiser's rules in web/.dependency-cruiser.cjs), every feature has an entry
# file that only re-exports, and no sibling folders, at any depth, import each other in a circle.
# Usage: web_layers_test.sh <source dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$1/web"
rooms=(shell library workspace get_papers extraction_safety_admin connector_approval)
npx depcruise --config .dependency-cruiser.cjs --output-type err "${rooms[@]}" tests
npx depcruise --config .dependency-cruiser.cjs --output-type json "${rooms[@]}" | node "$here/web_folder_cycles.mjs"
node "$here/web_entry_files.mjs" .
