#!/bin/sh
# Runs a Windows program of the Windows build under wine: ctest's emulator
# for that build (tests/windows_tests.cmake).
#   tools/wine_run.sh PREFIX PROGRAM [ARGUMENTS...]
# PREFIX is the wine prefix, in the build tree (never the user's ~/.wine).
# The first run creates it (some seconds). Each run makes sure that the
# prefix's wine server is up, and that it stays up a minute after its last
# program has ended, so that a program starts in a tenth of the time it
# takes to start a server (make test stops it when the tests are done).
# Both happen under a lock, so that parallel runs neither create the prefix
# twice nor start a program before the server is up.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No menu entries in the user's desktop, no .NET or HTML engine to install.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
# What these start keeps no descriptor of this run's (-o: not the lock's
# either), or ctest would wait for the end of the run's output until the
# server ends: so the wine services that live as long as the server are
# started by a program of no output of its own, right after the server.
# wineboot leaves the prefix's processes running a while, and a server
# started before they end does not take: wait for them.
flock -o "$prefix.lock" sh -c '
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    { wineboot --init && wineserver -w; } </dev/null >"$WINEPREFIX.log" 2>&1 ||
      { cat "$WINEPREFIX.log" >&2; exit 1; }
  fi
  # (It exits 2 when the server runs already.)
  if wineserver -p60 </dev/null >/dev/null 2>&1; then
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  fi' </dev/null
exec wine "$@"
