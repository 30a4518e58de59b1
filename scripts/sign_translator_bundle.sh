#!/usr/bin/env bash
# Builds the shipped translator bundle: copies the scripts of <source dir> into <out dir>,
# writes manifest.json (version, one entry per script with its translatorID and SHA-256) and
# signs it with the Ed25519 key <key.pem>, made here when it does not exist (a test key of
# this build tree, never the publisher's). Prints the key's public half as base64.
# Usage: sign_translator_bundle.sh <source dir> <out dir> <key.pem> <version>
set -euo pipefail
src=$1 out=$2 key=$3 version=$4
[ -f "$key" ] || openssl genpkey -algorithm ed25519 -out "$key" 2>/dev/null
rm -rf "$out"
mkdir -p "$out"
entries=""
for script in "$src"/*.js; do
  id=$(sed -n 's/^[[:space:]]*"translatorID":[[:space:]]*"\([0-9A-Fa-f-]*\)".*/\1/p' "$script" | head -n 1)
  [ -n "$id" ] || { echo "no translatorID in $script" >&2; exit 1; }
  name=$(printf '%s' "$id" | tr 'A-Z' 'a-z').js
  cp "$script" "$out/$name"
  hash=$(openssl dgst -sha256 -r "$out/$name" | cut -d' ' -f1)
  entries+="${entries:+,}"$'\n'"    {\"metadata\": {\"translatorID\": \"$id\"}, \"sha256\": \"$hash\"}"
done
printf '{\n  "version": %s,\n  "translators": [%s\n  ]\n}\n' "$version" "$entries" > "$out/manifest.json"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$out/manifest.json" | base64 -w0 > "$out/manifest.sig"
openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0
