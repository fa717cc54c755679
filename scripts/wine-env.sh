# Sourced by the scripts that run Windows programs: the project's private Wine
# prefix inside a build tree, never the user's ~/.wine, of the build's bitness
# (a 64-bit prefix runs 32-bit programs too, in the 32-bit view of the system).
# Usage: source scripts/wine-env.sh BUILD_DIR [win32|win64]
export WINEPREFIX="$(mkdir -p "$1" && cd "$1" && pwd)/wineprefix"
export WINEARCH=${2:-win32}
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and there is no network to fetch them.
# No audio driver either: nothing here plays sound, and a machine without a
# sound card would fill every failing run's output with the drivers' complaints.
export WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv,wineoss.drv="
# GStreamer's own log stays quiet unless asked for.
export GST_DEBUG=${GST_DEBUG:-0}

# Starts a persistent wineserver for the prefix, so that each program does not
# pay Wine's start-up, and stops it (and only it) when the calling script exits.
wine_start_server() {
  mkdir -p "$WINEPREFIX"
  # A server already running for this prefix is someone else's: use it, leave it.
  if wineserver -p 2>/dev/null; then
    trap 'wineserver -k 2>/dev/null || true' EXIT
  fi
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Creating the Wine prefix $WINEPREFIX (once, up to a minute) ..."
    wineboot -i >/dev/null 2>&1
  fi
  # The prefix itself names no audio driver, so a program started outside
  # these scripts stays quiet too.
  if ! grep -q '^\[Software\\\\Wine\\\\Drivers\]' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >/dev/null 2>&1 </dev/null || true
  fi
}
