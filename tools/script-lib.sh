# Sourced by the top-level scripts (run-tests, demo, bench/run-benchmarks,
# fuzz/run-fuzz), from the source root: the packages they need and the one
# way a build tree is configured and built.
. tools/ensure-packages.sh

# configure_and_build PRESET [BUILD OPTIONS...]: configures the preset's tree
# quietly and builds it (all of it, or e.g. --target NAME...).
configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "$@"
}
