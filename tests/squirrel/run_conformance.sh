#!/bin/sh
# Runs one conformance program the way the reference runner does and compares
# stdout+stderr byte for byte with the expected output.
#   run_conformance.sh SQ DIR NAME
sq="$1"; dir="$2"; name="$3"
cd "$dir" || exit 2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
timeout 60 "$sq" "$name.nut" < /dev/null > "$actual" 2>&1
status=$?
if [ $status -ge 124 ]; then
  echo "$name: timed out or died (status $status)"
  exit 1
fi
if ! cmp -s "$actual" "$name.out"; then
  echo "$name: output differs"
  diff "$name.out" "$actual" | head -40
  exit 1
fi
