#!/usr/bin/env bash
# Installs the udev rule that lets the user at the seat open the supported
# devices' HID, serial and video nodes (scripts/udev/). Only as root, and only
# when the installed copy differs. Where udev cannot be used (a container, a
# machine without udev) it says so and leaves everything as it is: the build
# and the tests do not need the rule.
set -uo pipefail

NAME=70-tavro-studio.rules
SOURCE="$(cd "$(dirname "$0")" && pwd)/udev/$NAME"
TARGET_DIR=/etc/udev/rules.d
TARGET="$TARGET_DIR/$NAME"

say() { echo "install-udev-rules: $*"; }

if cmp -s "$SOURCE" "$TARGET"; then
  say "$TARGET is up to date"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  say "not root: $TARGET not installed (run 'sudo $0' so that a normal user can open the devices)"
  exit 0
fi
if ! command -v udevadm >/dev/null 2>&1; then
  say "no udevadm on this machine: $TARGET not installed"
  exit 0
fi
if ! install -D -m 0644 "$SOURCE" "$TARGET"; then
  say "could not write $TARGET"
  exit 0
fi
say "installed $TARGET"
if ! udevadm control --reload 2>/dev/null; then
  say "udev is not running here (a container?): the rule applies once it runs"
  exit 0
fi
for subsystem in hidraw tty video4linux; do
  udevadm trigger --action=change --subsystem-match="$subsystem" 2>/dev/null ||
    say "udevadm trigger failed for $subsystem; the rule applies at the next plug-in"
done
exit 0
