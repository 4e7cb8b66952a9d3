# Sourced by bench/bench-clamd and bench/bench-farm, which measure the scanner
# against private clamds under Wine: the start they share. From the source
# root, with the windows build tree, tools/script-lib.sh, the figures file
# (TIRVEX_BENCH_FIGURES, made absolute: the scripts move into their work
# folder) and two helpers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/windows
. tools/script-lib.sh
figures=${TIRVEX_BENCH_FIGURES:-}
case $figures in '' | /*) ;; *) figures=$root/$figures ;; esac

win() { "$build/wine-run" winepath -w "$1" | tr -d '\r'; }
now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# bench_work NAME: a fresh work folder $build/NAME as $work, after the
# script's stop_clamds has ended the clamds of an earlier run that was
# killed; however the script ends, its clamds, the wineserver if it started
# it, and the folder go. Then the prefix and the wineserver are brought up.
bench_work() {
  work=$build/$1
  stop_clamds
  rm -rf "$work"
  mkdir -p "$work"
  trap 'cd "$root"; stop_clamds; wine_down "$build"; rm -rf "$work"' EXIT
  wine_up "$build"
}
