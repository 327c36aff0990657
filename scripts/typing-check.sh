#!/usr/bin/env bash
# Types a game folder into the folder box of the real window on a virtual
# display (Xvfb with openbox), with real key events at several speeds, 20
# times, pastes it once, and reads the box back after each: it must hold
# exactly the folder, whatever the completion list does meanwhile. The
# folder's parent has sibling folders, so the list opens and changes while
# typing. Then one click on 检查, with the list open, must check the folder.
# Started again (at 100 % and at 200 %), the program must offer that folder
# among the recent ones on Down and check it on Down, Enter.
# Screenshots land in build/typing-check/. Takes about 35 s.
# Usage: typing-check.sh [PROGRAM]   (default: the default build's program)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/default/save-editor}")
tries=${TYPING_TRIES:-20}
shots=$PWD/build/typing-check
main_title="Quen剑三存档文件全功能修改器"
box_title="Quen剑三修改器"

cmake --build --preset default --target grab-screen >/dev/null
grab=$PWD/build/default/tools/grab-screen

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "typing check: $*" >&2; exit 1; }

folder="$work/游戏/仙剑 目录"
mkdir -p "$folder/Save"
for sibling in "仙剑 备份" "仙境" "仙剑 目录 旧" "仙剑二" "仙人掌" "剑侠" "Save"; do mkdir "$work/游戏/$sibling"; done

mkdir -p "$shots"
source scripts/virtual-desktop.sh

# xdotool types a character missing from the keymap by binding it to a spare
# key for a moment; a program reading the keymap after the next rebinding
# then sees another character or none, whatever it does. Bind each one to a
# key of its own beforehand, as a keyboard layout would: the keys typed stay
# real key events, and any loss left is the program's.
spare=($(xmodmap -pke | awk 'NF == 3 && $2 > 8 {print $2}'))
n=0
for c in $(printf '%s' "$folder" | grep -o '[^ -~]' | sort -u); do
  xmodmap -e "keycode ${spare[n]} = $(printf 'U%04X' "'$c")"
  n=$((n + 1))
done

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$main_title\$" | head -n 1) ||
  fail "the main window did not appear"
xdotool windowactivate --sync "$win"
size() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; }
read -r width height <<<"$(size "$win")"
# The client area holds the menu bar above the fixed 4785 x 3465 twips layout.
at() {  # at LEFT TOP WIDTH HEIGHT (twips): the centre in window pixels
  echo "$((($1 + $3 / 2) * width / 4785)) $((height - width * 3465 / 4785 + ($2 + $4 / 2) * width / 4785))"
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
click $(at 1380 120 2355 300)  # txtPath

# The clipboard is held by an xclip, which ends once the program takes it
# over: after that, the program has handled every key sent before.
holder=""
hold() {
  printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 50); do [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && return; sleep 0.05; done
  fail "xclip could not take the clipboard"
}
taken() {  # waits until the program has copied something; fails after 5 s
  for _ in $(seq 100); do kill -0 "$holder" 2>/dev/null || return 0; sleep 0.05; done
  kill "$holder" 2>/dev/null || true
  return 1
}
box_text() {  # the folder box's text, by Ctrl+A, Ctrl+C
  xdotool key ctrl+a ctrl+c
  if taken; then xclip -o -selection clipboard; else echo "(nothing copied: the box is empty)"; fi
}

lost=0
check_box() {  # check_box WHAT: the box must hold the folder
  local held
  held=$(box_text)
  if [ "$held" != "$folder" ]; then
    lost=$((lost + 1))
    echo "$1: the box held \"$held\"" >&2
  fi
}
# Fast and slow typists alike, and faster than anyone.
delays=(12 0 1 5 30)
started=$(date +%s)
for i in $(seq "$tries"); do
  hold "-"
  xdotool key ctrl+a BackSpace
  xdotool type --delay "${delays[i % ${#delays[@]}]}" "$folder"
  check_box "try $i, typed with ${delays[i % ${#delays[@]}]} ms between keys"
done
echo "typed $tries times in $(($(date +%s) - started)) s: $lost lost or changed something"

hold "$folder"
xdotool key ctrl+a BackSpace ctrl+v
check_box "pasted"
# Again, and leave it there with the list open, as a player about to press 检查.
hold "$folder"
xdotool key ctrl+a BackSpace ctrl+v
sleep 0.5
xdotool key Down Up  # the highlight there and back: the box keeps what was pasted
sleep 0.2
"$grab" "$shots/list-open.png"

click $(at 3780 120 900 300)  # cmdTest
box=$(timeout 5 xdotool search --sync --onlyvisible --name "^$box_title\$" | head -n 1) || {
  "$grab" "$shots/after-click.png"
  fail "one click on 检查 did not check the folder (see $shots/after-click.png)"
}
"$grab" "$shots/checked.png"
# Qt copies a message box's text on Ctrl+C only on Windows; here its text
# is selectable by mouse: a triple click selects it, Ctrl+C copies that.
read -r box_width box_height <<<"$(size "$box")"
hold "-"
xdotool mousemove --window "$box" $((box_width * 2 / 3)) $(((box_height - 45) / 2)) click --repeat 3 --delay 80 1 key ctrl+c
taken || fail "the message box's text could not be copied"
message=$(xclip -o -selection clipboard)
[[ $message == *"路径正确！"* ]] || fail "the check said \"$message\", not 路径正确！"
xdotool key Return
timeout 5 sh -c "while xdotool search --onlyvisible --name '^$box_title\$' >/dev/null; do sleep 0.1; done" ||
  fail "the message box did not close"
xdotool key Escape  # with no list open, Esc closes the window
timeout 10 tail --pid="$program_pid" -f /dev/null || fail "Esc did not close the window"
[ "$lost" = 0 ] || fail "the box lost or changed text $lost times"
echo "typing check passed: $tries typed and one pasted folder kept exactly; one click on 检查 checked it"

# The next run starts as always, and offers the folder just checked: Down
# opens the list of recent folders, Down and Enter pick it and check it.
# Once at 100 % and once at 200 %.
for scale in 1 2; do
  QT_SCALE_FACTOR=$scale "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$main_title\$" | head -n 1) ||
    fail "the main window did not appear again"
  xdotool windowactivate --sync "$win"
  read -r width height <<<"$(size "$win")"
  [ "$(box_text)" = "请在此键入游戏安装目录" ] || fail "the box does not start with its initial text at $scale x"
  xdotool key Down
  sleep 0.5
  "$grab" "$shots/recent-list-$scale.png"
  xdotool key Down Return
  box=$(timeout 5 xdotool search --sync --onlyvisible --name "^$box_title\$" | head -n 1) ||
    fail "Down, Down, Enter did not check the recent folder at $scale x"
  xdotool key Return
  timeout 5 sh -c "while xdotool search --onlyvisible --name '^$box_title\$' >/dev/null; do sleep 0.1; done" ||
    fail "the message box did not close"
  [ "$(box_text)" = "$folder" ] || fail "the recent folder picked is not in the box at $scale x"
  # The folder menu, for the pictures: Alt, then right past 帮助 and 备份.
  xdotool key alt Right Right Down
  sleep 0.5
  "$grab" "$shots/folder-menu-$scale.png"
  # Esc closes the menu, leaves the menu bar, then presses 退出.
  for _ in 1 2 3 4; do
    kill -0 "$program_pid" 2>/dev/null || break
    xdotool key Escape
    sleep 0.3
  done
  timeout 10 tail --pid="$program_pid" -f /dev/null || fail "Esc did not close the window at $scale x"
done
echo "recent folders check passed: the folder checked before was offered on Down and checked by Down, Enter, at 100 % and 200 %"
