#!/usr/bin/env bash
# Closes the real program's windows in the order a player may on a virtual
# display (Xvfb with openbox): with a demo slot chosen, the treasure window,
# the item window and one of its pickers open, the main window closes first.
# The program must go on with the three, end once the last of them closes
# (and not before), with status 0, and leave the demo folder as the slot
# choice left it. Screenshots land in build/closing-check/.
# Usage: closing-check.sh [PROGRAM]   (default: the default build's program)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/default/save-editor}")
shots=$PWD/build/closing-check
main_title="Quen剑三存档文件全功能修改器"
box_title="Quen剑三修改器"

cmake --build --preset default --target grab-screen make-demo-folder >/dev/null
grab=$PWD/build/default/tools/grab-screen

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  "$grab" "$shots/failed.png" 2>/dev/null || true
  echo "closing check: $* (see $shots/failed.png)" >&2
  [ -s "$work/program.log" ] && tail -n 40 "$work/program.log" >&2
  exit 1
}

folder="$work/剑三 游戏"
build/default/tools/make-demo-folder "$folder" >/dev/null
mkdir -p "$shots"
source scripts/virtual-desktop.sh

# The folder given on the command line is checked at once: its box says so,
# over the main window, which stands in the middle of the screen; each
# editor window opens over the window it comes from.
"$program" "$folder" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window() {  # window TITLE: the visible window of that title, waiting for it
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
gone() {  # gone TITLE: waits until no window of that title is visible
  timeout 10 sh -c "while xdotool search --onlyvisible --name '^$1\$' >/dev/null; do sleep 0.1; done"
}
running() { kill -0 "$program_pid" 2>/dev/null; }
centre() {  # centre WINDOW: the middle of its area on the screen
  xdotool getwindowgeometry --shell "$1" |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x + int(w / 2), y + int(h / 2)}'
}
over() {  # over WINDOW X Y WHAT: the window's middle within 40 pixels of X, Y (title bars differ)
  local x y
  read -r x y <<<"$(centre "$1")"
  [ $((($x - $2) * ($x - $2) + ($y - $3) * ($y - $3))) -le 1600 ] || fail "$4 stands at $x,$y, not over $2,$3"
}
main=$(window "$main_title") || fail "the main window did not appear"
over "$main" 512 384 "the main window"  # the virtual screen is 1024 x 768
box=$(window "$box_title") || fail "the folder check said nothing"
over "$box" $(centre "$main") "the folder check's box"
xdotool windowactivate --sync "$box" key Return
gone "$box_title" || fail "the folder check's box did not close"
xdotool windowactivate --sync "$main"

size() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; }
click_main() {  # click_main LEFT TOP WIDTH HEIGHT (twips of the main window's layout)
  local w h
  read -r w h <<<"$(size "$main")"
  xdotool mousemove --window "$main" "$((($1 + $3 / 2) * w / 4785))" \
    "$((h - w * 3465 / 4785 + ($2 + $4 / 2) * w / 4785))" click 1
}

click_main 1380 480 2355 315  # combNum's text part: the focus, then Down picks slot 0
xdotool key Down
backup="$folder/Back-Up/0.sav"
for _ in $(seq 50); do [ -e "$backup" ] && break; sleep 0.1; done
[ -e "$backup" ] || fail "choosing slot 0 made no backup"
before=$(cd "$folder" && find . -printf '%y %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)

click_main 1380 1920 900 300  # cmdFaBao
treasures=$(window "更改法宝经验值") || fail "the treasure window did not open"
over "$treasures" $(centre "$main") "the treasure window"
xdotool windowactivate --sync "$main"
click_main 1380 2640 900 300  # cmdItem
items=$(window "修改道具") || fail "the item window did not open"
# The item window is 4110 twips wide; its first category button stands in
# the 修改为 frame at 2640, 780 (1200 x 300 twips).
read -r iw _ <<<"$(size "$items")"
xdotool windowactivate --sync "$items"
xdotool mousemove --window "$items" $(((2640 + 600) * iw / 4110)) $(((780 + 150) * iw / 4110)) click 1
picker=$(window "恢复") || fail "the 恢复 picker did not open"
over "$items" $(centre "$main") "the item window"
over "$picker" $(centre "$items") "the picker"
"$grab" "$shots/all-open.png"

xdotool windowactivate --sync "$main" key Escape
gone "$main_title" || fail "Esc did not close the main window"
running || fail "the program ended with the main window while editors were open"
for w in "更改法宝经验值" "修改道具" "恢复"; do
  window "$w" >/dev/null || fail "the window $w closed with the main window"
done
"$grab" "$shots/main-closed.png"

# The picker, then the item window: the program goes on while any is open.
for w in "恢复" "修改道具"; do
  xdotool windowactivate --sync "$(window "$w")" key Escape
  gone "$w" || fail "Esc did not close the window $w"
  running || fail "the program ended while the treasure window was open"
done
xdotool windowactivate --sync "$treasures" key Escape
timeout 10 tail --pid="$program_pid" -f /dev/null || fail "the program went on after its last window closed"
status=0
wait "$program_pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status"
after=$(cd "$folder" && find . -printf '%y %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)
[ "$before" = "$after" ] || fail "the demo folder changed: $(diff <(echo "$before") <(echo "$after"))"
echo "closing check passed: the treasure window, the item window and a picker outlived the main window, and the program ended with the last of them, status 0, writing nothing"
