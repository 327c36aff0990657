#!/usr/bin/env bash
# The sources stand on floors, and an include may only run down them or stay
# in its own folder: savefile (the core's ground floor); catalogue (the item
# catalogue) and ui (the kit every window shares); the features (backup,
# money, protagonist, treasure, items: their core files and their windows;
# locate, finding the game folder);
# app (the program's shell). Two folders of one floor include nothing of each
# other: what two features share moves below them. Prints each include that
# breaks this and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
floor() {
  case $1 in
    savefile) echo 0 ;;
    catalogue | ui) echo 1 ;;
    backup | money | protagonist | treasure | items | locate) echo 2 ;;
    app) echo 3 ;;
    *) echo "" ;;
  esac
}
bad=0
for dir in src/*/; do
  here=$(basename "$dir")
  mine=$(floor "$here")
  [ -n "$mine" ] || { echo "src/$here stands on no floor: add it to scripts/check-layers.sh" >&2; bad=1; continue; }
  while IFS=: read -r file line include; do
    target=${include%%/*}
    theirs=$(floor "$target")
    [ -n "$theirs" ] || continue  # not one of ours (a header beside it, a library's)
    if [ "$theirs" -gt "$mine" ]; then
      echo "$file:$line: src/$here includes $include from a higher floor" >&2
      bad=1
    elif [ "$theirs" -eq "$mine" ] && [ "$target" != "$here" ]; then
      echo "$file:$line: src/$here includes $include from src/$target, beside it on its floor" >&2
      bad=1
    fi
  done < <(grep -rnoE '^#include "[^"]+"' "$dir" | sed -E 's/#include "([^"]+)"/\1/')
done
[ "$bad" = 0 ] && echo "layers: every include runs down (savefile < catalogue, ui < backup, money, protagonist, treasure, items, locate < app), none sideways"
exit "$bad"
