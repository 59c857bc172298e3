#!/bin/sh
# Runs a window test program on a display of its own of SIZE (e.g. 1366x768) under openbox,
# which keeps PANEL pixels free at the screen's foot as a desktop's panel would:
#   on-screen.sh SIZE PANEL PROGRAM [ARGS...]
set -eu
for tool in xvfb-run openbox; do
  command -v "$tool" >/dev/null || { echo "on-screen.sh: $tool is missing (scripts/setup)" >&2; exit 1; }
done
size=$1 panel=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
cat >"$work/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>$panel</bottom><left>0</left><right>0</right></margins>
</openbox_config>
XML
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_RUNTIME_DIR="$work/run" HOME="$work" RTU_TEST_PLATFORM=xcb RTU_SCREEN_PANEL="$panel"
# The program waits for the window manager's free area itself; openbox ends with the display.
xvfb-run -a -s "-screen 0 ${size}x24" sh -c '
    openbox --config-file "$0" >/dev/null 2>&1 &
    wm=$!
    "$@"
    rc=$?
    kill "$wm" 2>/dev/null
    exit "$rc"' "$work/rc.xml" "$@" || exit $?
