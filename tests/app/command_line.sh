#!/bin/sh
# The program answers --help and --version, and refuses bad arguments, with no
# display at all, as a desktop program run from a terminal does.
# usage: command_line.sh SAVE_EDITOR VERSION
set -u
program=$1
version=$2
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

run() {
  expected_status=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne "$expected_status" ]; then
    echo "FAIL: save-editor $*: exit status $status, expected $expected_status"
    cat "$out" "$err"
    failed=1
  fi
}
expect() {  # expect FILE PATTERN WHAT
  if ! grep -qE -- "$2" "$1"; then
    echo "FAIL: $3"
    cat "$1"
    failed=1
  fi
}
nothing_in() {
  if [ -s "$1" ]; then
    echo "FAIL: $2"
    cat "$1"
    failed=1
  fi
}

run 0 --help
expect "$out" '^Usage: save-editor \[OPTION\] \[GAME_FOLDER\]$' "--help shows the usage"
expect "$out" '^  -v, --version ' "--help lists --version"
nothing_in "$err" "--help writes nothing to stderr"

run 0 -v
[ "$(cat "$out")" = "save-editor $version" ] || { echo "FAIL: -v printed '$(cat "$out")'"; failed=1; }
nothing_in "$err" "--version writes nothing to stderr"

run 2 --bogus
expect "$err" 'unknown option: --bogus' "an unknown option is named"
expect "$err" "Try 'save-editor --help'" "an error points to --help"
nothing_in "$out" "an error writes nothing to stdout"

run 2 /one /two
expect "$err" 'only one game folder' "two folders are refused"

# A folder is taken, and the program then needs its display.
run 2 "/tmp/剑三 演示"
expect "$err" '^No display found' "a folder starts the window, which needs a display"

exit $failed
