#!/usr/bin/env bash
# Makes the README's gallery, docs/screens/*.png, from headless runs that
# are the same every time (fixed step, seed and input): two runs give the
# same bytes. Uses the program of build/release (./run.sh builds it), or the
# one QOR_BIN names. Runs two pictures at a time (QOR_JOBS).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${QOR_BIN:-build/release/game/qorhockey}
out=${QOR_SCREENS_DIR:-docs/screens}
[ -x "$bin" ] || { echo "screens: $bin is missing (./run.sh or cmake --build builds it)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The gallery shows what a window shows: the game's data with the display
# asked for 4x multisampling, which headless runs leave off unless told.
data=${QOR_DATA:-$(dirname "$bin")/../data}
[ -f "$data/appconfig_20.cfg" ] || { echo "screens: no game data at $data" >&2; exit 1; }
cp -R "$data" "$work/data"
grep -q '\.EnableAutoRotation true' "$work/data/appconfig_20.cfg" ||
  { echo "screens: the configuration's display entry has changed; set its Multisample here" >&2; exit 1; }
sed -i 's/\.EnableAutoRotation true/.EnableAutoRotation true .Multisample true/' "$work/data/appconfig_20.cfg"


# NAME FRAMES [OPTIONS...]: the last of FRAMES frames as NAME.png, each run
# with a save folder of its own so no run sees another's settings; only
# that frame is drawn (the same picture as drawing them all).
shot() {
  local name=$1 frames=$2
  shift 2
  mkdir -p "$work/save-$name"
  "$bin" --headless --draw-written --size 960x640 --step 50 --seed 66 --data "$work/data" --save "$work/save-$name" \
    --frames "$frames" --png "$out/$name.png" "$@" >"$work/$name.log" 2>&1 ||
    { echo "screens: $name failed:" >&2; cat "$work/$name.log" >&2; return 1; }
}

# The README's scripted goal (the screens test plays it too); the same
# touches leave the title and the intro of defenders.wave, whose two
# defenders then come for the player.
play=(--wave goal.wave --input scripts/screens-goal.txt)
jobs=()
run() {
  shot "$@" &
  jobs+=($!)
  if [ ${#jobs[@]} -ge "${QOR_JOBS:-2}" ]; then
    wait "${jobs[0]}"
    jobs=("${jobs[@]:1}")
  fi
}
run title 40
run intro 30 "${play[@]}"
run defenders 160 --wave defenders.wave --input scripts/screens-goal.txt
run skating 200 "${play[@]}"
run shot 300 "${play[@]}"
run goal 400 "${play[@]}"
run replay 450 "${play[@]}"
run results 700 "${play[@]}"
run defeat 60 --state defeat
run skater 30 --scene skater
for j in "${jobs[@]}"; do wait "$j"; done
echo "screens: $(ls "$out"/*.png | wc -l) pictures in $out"
