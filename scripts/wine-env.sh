# Sourced by the scripts that run Windows programs under Wine. Debian's
# wine64 package keeps its loader and server in Wine's library folder, off
# PATH. One prefix serves the core's tests and the program's smoke test: a
# new one takes about 13 s.
wine=${WINE64:-/usr/lib/wine/wine64}
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all
