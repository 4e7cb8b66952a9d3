# Sourced by our bash scripts (run-tests, demo, the benchmarks, fuzz/run-fuzz,
# tools/clamd-private, the installer's tests and the Wine prefix scripts):
# the packages they need and the one way each shared step is done. It finds
# its own folder, so it can be sourced from anywhere.
tirvex_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$tirvex_tools/ensure-packages.sh"

# configure_and_build PRESET [BUILD OPTIONS...]: configures the preset's tree
# quietly and builds it (all of it, or e.g. --target NAME...).
configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "$@"
}

# wine_environment win32|win64: Wine quiet, without the Mono and Gecko
# installers, for a prefix of that kind.
wine_environment() {
  export WINEARCH=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# make_wine_prefix win32|win64: makes the Wine prefix $WINEPREFIX once (win64:
# 64-bit with WoW64) and keeps a wineserver running, so that each program
# after it starts in a fraction of a second. A prefix left half made is made
# anew.
make_wine_prefix() {
  local arch=$1
  [ -n "${WINEPREFIX:-}" ] || { echo "make_wine_prefix: WINEPREFIX is not set" >&2; return 1; }
  case $arch in win32 | win64) ;; *) echo "make_wine_prefix: unknown architecture $arch" >&2; return 2 ;; esac
  wine_environment "$arch"
  if [ ! -f "$WINEPREFIX/.tirvex-ready" ]; then
    if [ "$arch" = win64 ] && [ ! -x /usr/lib/wine/wine64 ]; then
      echo "make_wine_prefix: a 64-bit prefix needs Debian's wine64 package" >&2
      return 1
    fi
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tirvex-ready"
  fi
  # Detached from our output: the server and the services that the first
  # program starts outlive the script, and ctest would wait for them to close
  # the output they inherited.
  wineserver -p </dev/null >/dev/null 2>&1 || true  # already running is fine
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  if [ "$arch" = win64 ]; then /usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1; fi  # its 64-bit side too
  return 0
}

# scanner_copy BUILD FOLDER builtin | SERVERS MAX_SIZE: a copy of BUILD's
# mdl32cli scanner (the program, its signature list and the example
# settings) in FOLDER, with an mdl32cli.ini beside it that sets the demo
# engine (builtin), or has the clamd engine ask SERVERS ("HOST:PORT,...") for
# files of at most MAX_SIZE. Without either, no mdl32cli.ini: the scanner has
# no engine, as after a fresh install.
scanner_copy() {
  local from=$1/bin/scanner folder=$2
  mkdir -p "$folder"
  cp "$from/mdl32cli.exe" "$from/signatures.txt" "$from/mdl32cli.ini.example" "$folder/"
  rm -f "$folder/mdl32cli.ini"
  if [ "${3:-}" = builtin ]; then
    printf '[engine]\r\nkind = builtin\r\n' >"$folder/mdl32cli.ini"
  elif [ -n "${3:-}" ]; then
    printf '[engine]\r\nkind = clamd\r\nservers = %s\r\nmax_size = %s\r\n' "$3" "$4" >"$folder/mdl32cli.ini"
  fi
}

# test_file_text: the anti-virus test file's text on standard output, put
# together from pieces so that no file of ours is taken for it.
test_file_text() {
  printf '%s%s%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-' 'STANDARD-ANTIVIRUS-' 'TEST-FILE!$H+H*'
}

# figure FILE KEY VALUE: one measured figure, as the line KEY=VALUE that
# bench/run-benchmarks reads; without FILE, nothing is written.
figure() {
  [ -z "$1" ] || echo "$2=$3" >>"$1"
}
