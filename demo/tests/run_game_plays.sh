#!/usr/bin/env bash
# tools/run-game as the README shows it, on a machine without a display: it
# plays the assembled sample game headless in auto mode to its end. It must
# end with status 0, say so, leave the game's screenshots, and leave the
# assembled game's folder as the build made it. The program and the game are
# the suite's own build (TAVI_GAME_BUILD), so no second build is made.
#   run_game_plays.sh RUN_GAME BUILD_DIR
set -u
run_game=$1 build=$2
game=$build/demo/game
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/run"
fail() { echo "FAILED: $*"; exit 1; }

# Every file and folder of the game with its size and contents.
snapshot() { (cd "$game" && find . -printf '%y %p %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
[ -x "$game/tavi" ] || fail "the sample game is not assembled in $game"
snapshot >"$tmp/before"

status=0
# A user's environment: no display, and no test drivers for SDL.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" \
  TAVI_GAME_BUILD="$build" TAVI_RUN_LIMIT="${TAVI_RUN_LIMIT:-240}" \
  "$run_game" >"$tmp/out" 2>&1 </dev/null || status=$?
cat "$tmp/out"
[ "$status" -eq 0 ] || fail "status $status, not 0"
grep -qx "The game ended normally." "$tmp/out" || fail "no line saying the game ended normally"
for name in title message flashback backlog credits; do
  shot=$build/screenshots/$name.png
  [ -e "$shot" ] || fail "no screenshot $name.png"
  [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$shot is no PNG"
done
snapshot >"$tmp/after"
diff "$tmp/before" "$tmp/after" >"$tmp/changes" || fail "the assembled game changed: $(head -n 20 "$tmp/changes")"
echo "ok: the game ended normally and the assembled game is as it was"
