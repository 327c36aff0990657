#!/usr/bin/env bash
# Sets up, builds and starts the editor as the user who ran it. Only the
# package install needs root (setup.sh asks sudo for that step alone), so the
# backups and restored saves the editor writes belong to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ "$(id -u)" -eq 0 ]; then
  if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    # Started with sudo: build and run as the user who invoked it.
    exec runuser -u "$SUDO_USER" -- scripts/run.sh "$@"
  fi
  echo "run.sh: running as root; new backups will belong to root" >&2
fi
cmake --preset default >/dev/null
cmake --build --preset default --target save-editor make-demo-folder
exec build/default/save-editor "$@"
