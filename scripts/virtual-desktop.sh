# Sourced by the scripts that drive the real program: a virtual display
# (Xvfb) with openbox, the program's runtime and settings folders in $work,
# and no input method. Needs $work, the array pids (the processes to end) and
# a function fail.
mkdir -p "$work/xdg" "$work/config" && chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset QT_IM_MODULE XMODIFIERS
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done
[ -e "$work/wm-ready" ] || fail "the window manager did not start"
