# Sourced by the scripts that run Windows programs: the project's private Wine
# prefix inside a build tree, never the user's ~/.wine.
# Usage: source scripts/wine-env.sh BUILD_DIR
export WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and there is no network to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts a persistent wineserver for the prefix, so that each program does not
# pay Wine's start-up, and stops it (and only it) when the calling script exits.
wine_start_server() {
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Creating the Wine prefix $WINEPREFIX ..."
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
}
