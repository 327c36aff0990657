#!/usr/bin/env bash
# Runs the portable Windows folder (scripts/windows-build.sh makes it) under
# Wine on a virtual display and plays one short session into it as a user
# would at the keyboard: type a game folder (Chinese name, both separators,
# other letter case) and press Enter, choose a slot, change its money, quit.
# Then the game folder must hold exactly the expected bytes: the save with its
# new money, the backups equal to the saves as they were, nothing else
# changed. Screenshots of each step land in build/windows-gui/smoke/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows-gui
folder=$(cat "$build/portable-folder")
driver=$PWD/$build/tools/gui-driver.exe
shots=$build/smoke
. scripts/wine-env.sh

main_title="Quen剑三存档文件全功能修改器"
box_title="Quen剑三修改器"
slot=2                 # the demo's slot with money 70000, so amounts up to 16777215 fit
amount=1234567
money_at=$((57344 + 53))  # make-demo-folder's money block, plus the money's place in it

cmake --build --preset default --target make-demo-folder grab-screen >/dev/null
demo_tool=build/default/tools/make-demo-folder
grab=build/default/tools/grab-screen

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Players unpack the folder anywhere, Chinese names and spaces included.
program_folder="$work/修改器 存档"
cp -r "$folder" "$program_folder"
# The game folder, with names in other letter case than the program asks for.
game="$work/剑三 演示"
"$demo_tool" "$game" >/dev/null
mv "$game/Save" "$game/SAVE"
mv "$game/SAVE/$slot.sav" "$game/SAVE/$slot.SAV"
cp -a "$game" "$work/before"

mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg QT_QPA_PLATFORM=xcb
# Wine turns command lines and file names into UTF-16 by the locale's charset.
export LC_ALL=C.UTF-8
# No Mono or Gecko download prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

ms() { date +%s%3N; }
if [ ! -d "$WINEPREFIX" ]; then
  started=$(ms)
  timeout 120 "$wine" wineboot --init >/dev/null 2>&1
  timeout 60 "$wineserver" -w
  echo "new Wine prefix in $(($(ms) - started)) ms"
fi

# The interface font of a Chinese Windows is a CJK one. Wine's default, "MS
# Shell Dlg", reaches CJK glyphs only through a fallback whose line ascent
# pushes a line edit's text out of its box, so set the message font (which
# Qt takes as the program's font) as a Chinese Windows has it: a LOGFONTW of
# 9 pt at 96 dpi, GB2312 character set, with the CJK face fontconfig has.
logfont() {  # logfont FACE: the LOGFONTW's bytes as a .reg hex list
  local face
  face=$(printf '%s' "$1" | iconv -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
  local count=$(( (${#face} + 1) / 3 ))
  printf 'f4,ff,ff,ff,%s90,01,00,00,00,00,00,86,00,00,00,22,%s' "$(printf '00,%.0s' $(seq 12))" "$face"
  printf ',00%.0s' $(seq $((64 - count)))
}
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\r\n'
  printf '"MessageFont"=hex:%s\r\n' "$(logfont "WenQuanYi Micro Hei")"
} >"$work/font.reg"
timeout 60 "$wine" regedit /S "$(printf '%s' "$work/font.reg" | sed 's|^|Z:|; s|/|\\|g')"
timeout 60 "$wineserver" -w

fail() { echo "smoke test: $*" >&2; exit 1; }
drive() { timeout 60 "$wine" "$driver" "$@" || fail "the session stopped at: $*"; }

started=$(ms)
timeout 120 "$wine" "$program_folder/save-editor.exe" >"$work/program.log" 2>&1 &
program=$!
client=$(drive window "$main_title" 60)
echo "main window shown $(($(ms) - started)) ms after start"
client=${client//$'\r'/}  # Wine's console ends the driver's lines with CR LF
read -r _ x y width height <<<"$client"

# Wine draws no title bar without a window manager; the client area holds the
# menu bar and, below it, the fixed 4785 x 3465 twips (319 x 231 px) layout,
# in which 修改金钱 and 修改道具 are captions at twips (120, 1200) and (120, 2640).
top=$((y + height - 231))
mkdir -p "$shots"
"$grab" "$shots/1-main-window.png" "$((x + 8)),$((top + 80)),80,20" "$((x + 8)),$((top + 176)),80,20" ||
  fail "the window's captions are not readable (see $shots/1-main-window.png)"

# The folder as a player might type it: Wine's drive Z: is the root, in
# other letter case, with back slashes and forward ones.
typed="z:$(printf '%s' "$work" | tr 'a-z/' 'A-Z\\')/剑三 演示/"
drive type "$typed" key Return window "$box_title" 10
"$grab" "$shots/2-folder-checked.png"
# The box closed, back in the folder box; Tab to the slot list, where each
# Down chooses the next slot (and backs it up).
drive key Return gone "$box_title" 10 key Tab key Down $((slot + 1)) \
  key Tab 3 type "$amount" key Tab key Space window "$box_title" 10
"$grab" "$shots/3-money-changed.png"
drive key Return gone "$box_title" 10 key Escape gone "$main_title" 10
wait "$program" || fail "the program ended with status $?"

# The expected folder: the chosen save with the new amount, little-endian;
# a backup of every slot the list passed through, as the save was before.
expected="$work/expected"
cp -a "$work/before" "$expected"
mkdir "$expected/Back-Up"
for n in $(seq 0 "$slot"); do cp "$work/before/SAVE/"$n.[sS][aA][vV] "$expected/Back-Up/$n.sav"; done
printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((amount & 255)) $((amount >> 8 & 255)) $((amount >> 16 & 255)) $((amount >> 24)))" |
  dd of="$expected/SAVE/$slot.SAV" bs=1 seek="$money_at" conv=notrunc status=none
if ! diff -r "$expected" "$game" >"$work/diff"; then
  cat "$work/diff"
  cmp -l "$expected/SAVE/$slot.SAV" "$game/SAVE/$slot.SAV" | head
  fail "the game folder does not hold the expected bytes"
fi
echo "smoke test passed: money $amount written at $money_at of slot $slot, backups equal the saves before"
