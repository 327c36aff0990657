#!/bin/sh
# Runs a test program as an unprivileged user, so that permission checks
# apply to it: as nobody through setpriv when started by root, else as it is.
# Exits 77 (skipped) when nobody cannot reach the program.
set -u
if [ "$(id -u)" != 0 ]; then exec "$@"; fi
command -v setpriv >/dev/null || { echo "setpriv is missing"; exit 77; }
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
as_nobody test -x "$1" || { echo "nobody cannot run $1 (a folder above it is private)"; exit 77; }
runtime=$(mktemp -d)
chown nobody:nogroup "$runtime" && chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime TMPDIR=/tmp as_nobody "$@"
status=$?
rm -rf "$runtime"
exit $status
