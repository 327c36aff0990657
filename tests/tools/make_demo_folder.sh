#!/bin/sh
# make-demo-folder's command line, and its manifest against the bytes of the
# folder it writes: the scripts that check an editor's bytes trust both.
# usage: make_demo_folder.sh MAKE_DEMO_FOLDER
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# ARGS... | EXIT CODE | what stdout must hold ("" for nothing)
while IFS='|' read -r args code out; do
  status=0
  # shellcheck disable=SC2086
  "$tool" $args >stdout 2>stderr || status=$?
  [ "$status" = "$code" ] || fail "make-demo-folder $args exited $status, not $code"
  if [ -n "$out" ]; then
    grep -q -- "$out" stdout || fail "make-demo-folder $args printed no \"$out\""
  else
    [ ! -s stdout ] || fail "make-demo-folder $args printed on stdout"
  fi
  [ "$code" = 0 ] || grep -q usage stderr || fail "make-demo-folder $args printed no usage on stderr"
  left=$(ls -A | grep -v -x -e stdout -e stderr || true)
  [ -z "$left" ] || fail "make-demo-folder $args wrote $left"
done <<'EOF'
--help|0|usage:
-h|0|usage:
--manifest|0|^SAVE_LENGTH=
|2|
--bogus|2|
-x|2|
--help x|2|
--manifest x|2|
a b|2|
--|2|
EOF
"$tool" --bogus 2>&1 >/dev/null | grep -q "unknown option --bogus" || fail "an unknown option is not named"

# A folder whose name starts with - comes after --.
"$tool" -- -demo >/dev/null || fail "make-demo-folder -- -demo failed"
[ -f -demo/Save/0.sav ] || fail "make-demo-folder -- -demo wrote no folder -demo"

"$tool" --manifest >manifest
# shellcheck disable=SC1091
. ./manifest
"$tool" "demo folder" >/dev/null
save() { echo "demo folder/Save/$1.sav"; }
# le SLOT OFFSET WIDTH: the little-endian value there
le() { od -An -v -tu1 -j "$2" -N "$3" "$(save "$1")" | awk '{ for (i = NF; i >= 1; i--) v = v * 256 + $i } END { print v }'; }
hex() { od -An -v -tx1 -j "$2" -N "$3" "$(save "$1")" | xargs; }
expect() {  # expect WHAT FOUND WANTED
  [ "$2" = "$3" ] || fail "$1: $2 in the folder, $3 in the manifest"
}

for slot in $SLOTS; do
  expect "slot $slot's size" "$(wc -c <"$(save "$slot")" | tr -d ' ')" "$SAVE_LENGTH"
  money=$(eval echo "\$SLOT_${slot}_MONEY")
  expect "slot $slot's money" "$(le "$slot" "$MONEY_AT" "$MONEY_WIDTH")" "$money"
  expect "slot $slot's strength" "$(le "$slot" "$ATTRIBUTE_STRENGTH_AT" 2)" "$ATTRIBUTE_STRENGTH"
  set -- $ATTRIBUTE_ANSWERS
  expect "slot $slot's experience" "$(le "$slot" "$ATTRIBUTE_EXPERIENCE_AT" 4)" "$1"
  expect "slot $slot's level" "$(le "$slot" "$ATTRIBUTE_LEVEL_AT" 1)" "$2"
  expect "slot $slot's strength answer" "$ATTRIBUTE_STRENGTH" "$5"
  row=0
  while [ "$row" -lt "$ITEM_ROWS" ]; do
    at=$(eval echo "\$ITEM_ROW_${row}_AT")
    expect "slot $slot's item row $row" "$(le "$slot" $((at + ITEM_CODE_AT)) 2)" "$(eval echo "\$ITEM_ROW_${row}_CODE")"
    expect "slot $slot's item row $row" "$(le "$slot" $((at + ITEM_COUNT_AT)) 1)" "$(eval echo "\$ITEM_ROW_${row}_COUNT")"
    row=$((row + 1))
  done
  # Each protagonist's name slot holds a name of its own, no special one.
  p=0
  while [ "$p" -lt "$PROTAGONISTS" ]; do
    name=$(hex "$slot" "$(eval echo "\$NAME_SLOT_${p}_AT")" "$NAME_WIDTH")
    k=0
    while [ "$k" -lt "$SPECIAL_NAMES" ]; do
      [ "$name" != "$(eval echo "\$SPECIAL_NAME_$k")" ] || fail "slot $slot's protagonist $p already has special name $k"
      k=$((k + 1))
    done
    [ "$name" != "00 00 00 00 00 00" ] || fail "slot $slot's protagonist $p has no name"
    p=$((p + 1))
  done
done
# A treasure row's experience is below its maximum, so raising it shows.
row=0
while [ "$row" -lt "$TREASURE_ROWS" ]; do
  at=$(eval echo "\$TREASURE_ROW_${row}_AT")
  max=$(eval echo "\$TREASURE_ROW_${row}_MAX")
  experience=$(le "$EDITED_SLOT" $((at + TREASURE_EXPERIENCE_AT)) 2)
  [ "$experience" -lt "$max" ] || fail "treasure row $row: experience $experience is not below its maximum $max"
  row=$((row + 1))
done

[ "$failed" = 0 ] && echo "make-demo-folder: command line and manifest agree with the folder"
exit "$failed"
