#!/usr/bin/env bash
# Runs the portable Windows folder (scripts/windows-build.sh makes it) under
# Wine on a virtual display and plays one session into it as a user would at
# the keyboard: type a game folder (Chinese name, both separators, other
# letter case) and press Enter, choose a slot, then use every editor once on
# it: the attribute editor through its five prompts, the money, the magic
# treasures, the item window with one picker, the name changer; then 恢复.
# After each step the save must hold exactly the expected bytes, which come
# from make-demo-folder's manifest; at the end the save equals its backup
# again and the backups equal the saves as they were. Screenshots of each
# step land in build/windows-gui/smoke/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows-gui
folder=$(cat "$build/portable-folder")
driver=$PWD/$build/tools/gui-driver.exe
shots=$build/smoke
. scripts/wine-env.sh

main_title="Quen剑三存档文件全功能修改器"
box_title="Quen剑三修改器"
amount=1234567   # fits the edited slot's money range (up to 16777215)
strength=99      # the attribute editor's new strength
name_option=3    # the special name picked: an option of the first column
treasure_row=3   # the treasure row raised to its maximum
item_row=1       # the item row changed (Down from the first row selects it)
category=1       # the picker used, and its option chosen; the count is the slider's end
option=3

cmake --build --preset default --target make-demo-folder grab-screen >/dev/null
demo_tool=build/default/tools/make-demo-folder
grab=build/default/tools/grab-screen
# Where the demo folder keeps what each editor changes: slots, offsets, values.
eval "$("$demo_tool" --manifest)"
slot=$EDITED_SLOT

work=$(mktemp -d)
xvfb_pid=""
store=""  # the VirtualStore counterpart planted below, inside the prefix: the counterpart of $work holds it
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  if [ -n "$store" ]; then rm -rf "$(dirname "$store")"; fi
}
trap cleanup EXIT

# Players unpack the folder anywhere, Chinese names and spaces included.
program_folder="$work/修改器 存档"
cp -r "$folder" "$program_folder"
# The game folder, with names in other letter case than the program asks for.
game="$work/剑三 演示"
"$demo_tool" -- "$game" >/dev/null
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
# Wine draws the title bars of the editors' tool windows itself, with the
# caption fonts: without a CJK face there the titles are boxes.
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
  for metric in MessageFont CaptionFont SmCaptionFont; do
    printf '"%s"=hex:%s\r\n' "$metric" "$(logfont "WenQuanYi Micro Hei")"
  done
  # Each session starts as a first run: no recent folders from an earlier one.
  printf '\r\n[-HKEY_CURRENT_USER\\Software\\save-editor]\r\n'
} >"$work/font.reg"
timeout 60 "$wine" regedit /S "$(printf '%s' "$work/font.reg" | sed 's|^|Z:|; s|/|\\|g')"
timeout 60 "$wineserver" -w

fail() { echo "smoke test: $*" >&2; exit 1; }
# The driver prints the client area of each window it waits for; the last
# call's lines are kept in driver.out.
drive() { timeout 60 "$wine" "$driver" "$@" >"$work/driver.out" || fail "the session stopped at: $*"; }

started=$(ms)
timeout 300 "$wine" "$program_folder/save-editor.exe" >"$work/program.log" 2>&1 &
program=$!
drive window "$main_title" 60
client=$(head -n1 "$work/driver.out")
echo "main window shown $(($(ms) - started)) ms after start"
client=${client//$'\r'/}  # Wine's console ends the driver's lines with CR LF
read -r _ x y width height <<<"$client"

# Wine draws no title bar without a window manager; the client area holds the
# menu bar and, below it, the fixed 4785 x 3465 twips (319 x 231 px) layout,
# in which 修改金钱 and 修改道具 are captions at twips (120, 1200) and (120, 2640).
top=$((y + height - 231))
rm -rf "$shots"
mkdir -p "$shots"
"$grab" "$shots/1-main-window.png" "$((x + 8)),$((top + 80)),80,20" "$((x + 8)),$((top + 176)),80,20" ||
  fail "the window's captions are not readable (see $shots/1-main-window.png)"

# The folder as a player might type it: Wine's drive Z: is the root, in
# other letter case, with back slashes and forward ones.
typed="z:$(printf '%s' "$work" | tr 'a-z/' 'A-Z\\')/剑三 演示/"
drive type "$typed" key Return window "$box_title" 10
"$grab" "$shots/2-folder-checked.png"
# The driver cannot read a box's text; its width tells a one-line result
# such as 路径正确！ from a sentence that names a folder or what to do.
box_width() { tail -n1 "$work/driver.out" | tr -d '\r' | awk '{print $4}'; }
short_box=$(box_width)

# What the save must hold after each step: a copy of it as it was, patched
# as each editor should patch it.
save="$game/SAVE/$slot.SAV"
expected_save="$work/expected.sav"
cp "$work/before/SAVE/$slot.SAV" "$expected_save"
put_hex() {  # put_hex OFFSET "HEX BYTES"
  local escaped
  escaped=$(printf '\\x%s' $2)
  printf "$escaped" | dd of="$expected_save" bs=1 seek="$1" conv=notrunc status=none
}
put_le() {  # put_le OFFSET WIDTH VALUE: the value little-endian
  local bytes="" i
  for ((i = 0; i < $2; i++)); do bytes+=" $(printf '%02x' $(($3 >> (8 * i) & 255)))"; done
  put_hex "$1" "$bytes"
}
expect_save() {  # expect_save STEP
  cmp -s "$expected_save" "$save" && return
  cmp -l "$expected_save" "$save" | head >&2 || true
  fail "$1: the save does not hold the expected bytes (offset+1, expected, found in octal above)"
}
nth() { shift "$(($1 + 1))"; echo "$1"; }  # nth K WORDS...: word K, from 0
slot_index=0
for n in $SLOTS; do [ "$n" = "$slot" ] && break; slot_index=$((slot_index + 1)); done

# The box closed, back in the folder box. Tab to the slot list, where each
# Down chooses the next slot (and backs it up); Tab to the attribute
# editor's protagonist list, where Down chooses the first; Tab to its 修改….
drive window "$box_title" 10 key Return closed 10 window "$main_title" 10 \
  key Tab key Down $((slot_index + 1)) key Tab key Down key Tab key Space window "$box_title" 10
"$grab" "$shots/3-attribute-prompt.png"
# Five prompts of one title, one after another: each answered and gone
# before the next is looked for.
steps=()
for answer in $ATTRIBUTE_ANSWERS; do steps+=(window "$box_title" 10 type "$answer" key Return closed 10); done
drive "${steps[@]}" window 更改主角能力 10
"$grab" "$shots/4-attribute-editor.png"
# The level box has the focus; 力量 is the seventh field after it, 确定 the
# fourth after that. A field reached with Tab has its text selected.
drive window 更改主角能力 10 key Tab 7 type "$strength" key Tab 4 key Space closed 10
put_le "$ATTRIBUTE_STRENGTH_AT" 2 "$strength"
expect_save "the attribute editor"

# Back on 修改… of the attributes: Tab to the money box, type, Tab to 执行.
drive window "$main_title" 10 key Tab type "$amount" key Tab key Space window "$box_title" 10
"$grab" "$shots/5-money-changed.png"
drive window "$box_title" 10 key Return closed 10
put_le "$MONEY_AT" "$MONEY_WIDTH" "$amount"
expect_save "the money"

# Tab to the treasures' 执行. The list has the focus on its first row, each
# Down moves on and Space selects; Tab to 修改经验值.
drive window "$main_title" 10 key Tab key Space window 更改法宝经验值 10 key Down "$treasure_row" key Space
# Wine draws this tool window's title bar, 17 px above its client area: its
# first three characters (12 px each) and the next three must both be drawn
# and differ, which boxes would not.
client=$(tail -n1 "$work/driver.out")
read -r _ x y _ <<<"${client//$'\r'/}"
"$grab" "$shots/6-treasures.png" "$((x + 3)),$((y - 17)),36,15" "$((x + 39)),$((y - 17)),36,15" ||
  fail "the tool windows' titles are not readable (see $shots/6-treasures.png)"
drive window 更改法宝经验值 10 key Tab key Space closed 10
at=TREASURE_ROW_${treasure_row}_AT max=TREASURE_ROW_${treasure_row}_MAX
put_le "$((${!at} + TREASURE_EXPERIENCE_AT))" 2 "${!max}"
expect_save "the treasure window"

# Tab to the items' 修改…. Down selects the row; Tab to the category's
# button and open its picker, whose options have the focus on the first:
# Down moves, Space chooses; Tab to the count's slider, End to its maximum;
# Tab to 确定. Back in the item window, Tab from the category's button to 确定.
caption=CATEGORY_${category}_CAPTION codes=CATEGORY_${category}_CODES
drive window "$main_title" 10 key Tab key Space window 修改道具 10 key Down "$item_row" \
  key Tab $((category + 1)) key Space window "${!caption}" 10 key Down "$option" key Space key Tab key End
"$grab" "$shots/7-item-picker.png"
drive window "${!caption}" 10 key Tab key Space closed 10 \
  window 修改道具 10 key Tab $((CATEGORIES - category)) key Space closed 10
at=ITEM_ROW_${item_row}_AT
put_le "$((${!at} + ITEM_CODE_AT))" 2 "$(nth "$option" ${!codes})"
put_le "$((${!at} + ITEM_COUNT_AT))" 1 "$ITEM_MAX_COUNT"
expect_save "the item window"

# Tab to the name changer's protagonist list, Down for the first, Tab to its
# 修改…. The first name is chosen and has the focus; each Down chooses the
# next in its column. Tab to 确定.
drive window "$main_title" 10 key Tab key Down key Tab key Space window 更换主角姓名 10 key Down "$name_option"
"$grab" "$shots/8-names.png"
drive window 更换主角姓名 10 key Tab key Space closed 10
name=SPECIAL_NAME_$name_option
put_hex "$NAME_SLOT_0_AT" "${!name}"
expect_save "the name changer"

# Tab past 检查 to 恢复: the backup made when the slot was chosen comes back.
drive window "$main_title" 10 key Tab 2 key Space window "$box_title" 10
"$grab" "$shots/9-restored.png"
drive window "$box_title" 10 key Return closed 10 window "$main_title" 10 key Escape gone "$main_title" 10
wait "$program" || fail "the program ended with status $?"
cp "$work/before/SAVE/$slot.SAV" "$expected_save"
expect_save "恢复"

# The whole folder: the saves as they were, and a backup of every slot the
# list passed through, as the save was before.
expected="$work/expected"
cp -a "$work/before" "$expected"
mkdir "$expected/Back-Up"
for n in $SLOTS; do
  cp "$work/before/SAVE/"$n.[sS][aA][vV] "$expected/Back-Up/$n.sav"
  [ "$n" = "$slot" ] && break
done
if ! diff -r "$expected" "$game" >"$work/diff"; then
  cat "$work/diff"
  fail "the game folder does not hold the expected bytes"
fi

# A disc install as Windows keeps it for the game: a copy of the edited slot,
# with other money, in the game folder's VirtualStore counterpart, which the
# game then reads. The editor must list it, change it and back it up there,
# and leave the game folder's own save as it was.
local_app=$(timeout 60 "$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
local_app=${local_app//\\//}
local_unix="$WINEPREFIX/drive_c/${local_app#*:/}"
disc="$work/剑三 光盘"
"$demo_tool" -- "$disc" >/dev/null
store="$local_unix/VirtualStore$disc"
rm -rf "$store"
mkdir -p "$store/Save"
cp "$disc/Save/$slot.sav" "$store/Save/$slot.sav"
low=$(od -An -tu1 -j "$MONEY_AT" -N1 "$disc/Save/$slot.sav" | tr -d ' ')
printf "\\x$(printf '%02x' $(((low + 1) % 256)))" | dd of="$store/Save/$slot.sav" bs=1 seek="$MONEY_AT" conv=notrunc status=none
cp -a "$disc" "$work/disc-before"
cp "$store/Save/$slot.sav" "$work/copy-before"
typed_disc="z:$(printf '%s' "$disc" | tr '/' '\\')"
check_disc() {  # the folder checked: 路径正确！, then the word on the VirtualStore folder
  timeout 300 "$wine" "$program_folder/save-editor.exe" >>"$work/program.log" 2>&1 &
  program=$!
  drive window "$main_title" 60 type "$typed_disc" key Return window "$box_title" 10 key Return closed 10 \
    window "$box_title" 10
}
check_disc
[ "$(box_width)" -gt $((short_box * 2)) ] || fail "the check did not name the VirtualStore folder"
# Without a window manager a box shows what lay under it until it paints.
sleep 0.5
"$grab" "$shots/10-virtualstore-named.png"
# From the slot list the money box is three Tabs on, past the attribute
# editor's list and its 修改….
drive window "$box_title" 10 key Return closed 10 window "$main_title" 10 \
  key Tab key Down $((slot_index + 1)) key Tab 3 type "$amount" key Tab key Space window "$box_title" 10
"$grab" "$shots/11-virtualstore-money.png"
drive window "$box_title" 10 key Return closed 10 window "$main_title" 10 key Escape gone "$main_title" 10
wait "$program" || fail "the program ended with status $?"
save="$store/Save/$slot.sav"
cp "$work/copy-before" "$expected_save"
put_le "$MONEY_AT" "$MONEY_WIDTH" "$amount"
expect_save "the money in the VirtualStore copy"
cmp -s "$work/copy-before" "$store/Back-Up/$slot.sav" || fail "the VirtualStore copy's backup is not in its Back-Up"
[ ! -e "$disc/Back-Up" ] || fail "a Back-Up was made in the game folder beside its VirtualStore counterpart"
diff -r "$work/disc-before" "$disc" >"$work/diff" || { cat "$work/diff"; fail "the game folder's own files changed"; }

# The game holding that save open, as it does while it plays, sharing reads
# only: a money edit is refused in words, nothing changes, and the game's
# handle still reads.
cp "$save" "$work/copy-edited"
rm -f "$work/release"
timeout 150 "$wine" "$PWD/$build/tools/hold-save.exe" "$(printf 'z:%s' "$save" | tr '/' '\\')" \
  "$(printf 'z:%s' "$work/release" | tr '/' '\\')" >"$work/holder.out" 2>&1 &
holder=$!
for _ in $(seq 100); do grep -q held "$work/holder.out" 2>/dev/null && break; sleep 0.1; done
grep -q held "$work/holder.out" || fail "the helper could not hold the save"
check_disc
drive window "$box_title" 10 key Return closed 10 window "$main_title" 10 \
  key Tab key Down $((slot_index + 1)) key Tab 3 type 7 key Tab key Space window "$box_title" 10
[ "$(box_width)" -gt $((short_box * 2)) ] || fail "the money edit of the held save was not refused in words"
sleep 0.5
"$grab" "$shots/12-held-save.png"
drive window "$box_title" 10 key Return closed 10 window "$main_title" 10 key Escape gone "$main_title" 10
wait "$program" || fail "the program ended with status $?"
touch "$work/release"
wait "$holder" || { cat "$work/holder.out"; fail "the helper's handle was harmed"; }
grep -q unharmed "$work/holder.out" || fail "the helper's handle no longer reads"
cmp -s "$work/copy-edited" "$save" || fail "the held save changed"

echo "smoke test passed in $(($(ms) - started)) ms: slot $slot's attributes, money, treasures, items and name" \
  "changed as expected, 恢复 brought its backup back, and the backups equal the saves before;" \
  "the VirtualStore copy was changed and backed up there, and a save the game holds was left as it was"
