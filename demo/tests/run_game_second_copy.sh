#!/usr/bin/env bash
# tools/run-game's headless player when the game ends without playing: a
# copy of the same game already runs, so the one it starts stops at once.
# It must say so and end with a status that is not 0.
#   run_game_second_copy.sh PROGRAM RUN_GAME
set -u
program=$1 run_game=$2
tmp=$(mktemp -d)
first=
cleanup() {
  if [ -n "$first" ]; then
    kill -TERM "$first" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$first" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/game/script" "$tmp/shots" "$tmp/home" "$tmp/run"
# A story that runs out: the first copy keeps its window.
echo "; nothing to show" >"$tmp/game/script/start.txt"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run
fail() { echo "FAILED: $*"; exit 1; }

# The first copy needs no window to hold the game.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$program" "$tmp/game" 2>"$tmp/first.log" &
first=$!
for _ in $(seq 200); do [ -n "$(ls -A "$tmp/run")" ] && break; sleep 0.1; done
[ -n "$(ls -A "$tmp/run")" ] || fail "the first copy made no lock"
sleep 1
kill -0 "$first" 2>/dev/null || fail "the first copy ended: $(cat "$tmp/first.log")"

status=0
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp -noreset" \
  "$run_game" --inside-xvfb "$program" "$tmp/game" "$tmp/shots" 60 >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
[ "$status" -ne 0 ] || fail "status 0 for a game that never played"
[ "$status" -ne 124 ] || fail "it waited for the time limit"
grep -q "The game ended without playing" "$tmp/out" || fail "no line saying the game did not play"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
echo "ok: status $status"
