#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++-16 (ASan + UBSan) in build-fuzz/, writes
# the seed corpus from the test fixture builders and runs each target in turn for a
# bounded time. Not part of ./test.sh.
#
#   fuzz/run.sh [TARGET...]        # all targets when none is named (trd, scl, tap, ...)
#
# FUZZ_SECONDS   time per target (default 60)
# FUZZ_BUILD_DIR build directory (default build-fuzz)
# FUZZ_JOBS      build parallelism (default 2)
# FUZZ_PARALLEL  targets fuzzed at the same time (default 1)
# Crashing inputs land in $FUZZ_BUILD_DIR/artifacts/; the grown corpus is kept in
# $FUZZ_BUILD_DIR/corpus/ and reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-2}
parallel=${FUZZ_PARALLEL:-1}
cxx=clang++-16

if ! command -v "$cxx" >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-16-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev
fi

# Debian's clang 16 with libstdc++ 12: <expected> needs the concepts feature macro
# that clang 16 does not announce.
flags="-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined"
flags+=" -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTOLVANE_FUZZ=ON -DTOLVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target tolvane_fuzzers -j "$jobs"

rm -rf "$build/seeds"
"$build/fuzz/tolvane_fuzz_seeds" "$build/seeds"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    targets+=("${n%_fuzz}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
# One target: its grown corpus, the seeds and the saved findings of fuzz/regressions/.
fuzz_one() {
  local t=$1 maxlen
  rm -f "$build/$t.failed"
  local corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/seeds/$t"
  local dirs=("$corpus" "$build/seeds/$t")
  [ -d "fuzz/regressions/$t" ] && dirs+=("fuzz/regressions/$t")
  # Snapshots and disk images have fixed sizes above the usual 64 KiB.
  case $t in
    sna) maxlen=150000 ;;
    dsk|snapshots|import) maxlen=200000 ;;
    *) maxlen=65536 ;;
  esac
  # -malloc_limit_mb and -rss_limit_mb catch inputs that make a reader allocate far
  # beyond their size; -timeout catches hangs.
  if ! "$build/fuzz/${t}_fuzz" "${dirs[@]}" -max_total_time="$seconds" -max_len="$maxlen" \
       -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$t-" 2>"$build/$t.log"; then
    echo "=== $t: FAILED"
    tail -n 40 "$build/$t.log"
    touch "$build/$t.failed"
    return 1
  fi
  echo "=== $t: ${seconds}s"
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ *DONE)' "$build/$t.log" || true
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz_one "$t" &
done
wait
failed=()
for t in "${targets[@]}"; do
  [ -e "$build/$t.failed" ] && failed+=("$t")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "all targets ran clean for ${seconds}s each"
