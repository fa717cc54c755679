# Sourced by the scripts that run Windows programs: the project's private Wine
# prefix inside a build tree, never the user's ~/.wine, of the build's bitness
# (a 64-bit prefix runs 32-bit programs too, in the 32-bit view of the system).
# Usage: source scripts/wine-env.sh BUILD_DIR [win32|win64]
export WINEPREFIX="$(mkdir -p "$1" && cd "$1" && pwd)/wineprefix"
export WINEARCH=${2:-win32}
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and there is no network to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="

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
}
