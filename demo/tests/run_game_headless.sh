#!/usr/bin/env bash
# tools/run-game's headless player on a game that never ends (a story that
# shows nothing and runs out: a black window): it stops the program at the time limit, says
# so with status 124 and leaves a screenshot of where the game stood.
#   run_game_headless.sh PROGRAM RUN_GAME
set -u
program=$1 run_game=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game/script" "$tmp/shots" "$tmp/home"
echo "; nothing to show" >"$tmp/game/script/start.txt"
status=0
HOME=$tmp/home xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp -noreset" \
  "$run_game" --inside-xvfb "$program" "$tmp/game" "$tmp/shots" 7 >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
fail() { echo "FAILED: $*"; exit 1; }
[ "$status" -eq 124 ] || fail "status $status, not 124"
grep -q "Time limit of 7 s reached" "$tmp/out" || fail "no time-limit message"
shots=("$tmp"/shots/*.png)
[ -e "$tmp/shots/at-limit.png" ] || fail "no screenshot at the limit"
for shot in "${shots[@]}"; do
  [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$shot is no PNG"
done
left=$(pgrep -f -- "$program $tmp/game" || true)
[ -z "$left" ] || fail "the program still runs: $(ps -o pid,args -p $left)"
echo "ok: ${#shots[@]} screenshots"
