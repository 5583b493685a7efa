#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and every fuzz target for a short, bounded time from its seed corpus.
#   FUZZ_SECONDS (default 20) sets the time per fuzz target; 0 skips fuzzing.
# Everything the tests use is installed first, so here a skipped test is a
# failure (TAVLO_REQUIRE_ALL); the run ends by listing every skipped test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${FUZZ_SECONDS:-20}
export TAVLO_REQUIRE_ALL=1
skipped=()
# ctest in folder $1, the rest as environment; a skipped test fails it.
run_ctest() {
  local dir=$1 status=0
  shift
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs" --output-junit ctest-results.xml) || status=1
  mapfile -t -O "${#skipped[@]}" skipped < <(grep -o '<testcase name="[^"]*"[^>]*status="\(notrun\|disabled\)"' \
    "$dir/ctest-results.xml" | sed "s|^<testcase name=\"\([^\"]*\)\".*|${dir##*/}: \1|")
  echo "== skipped tests so far: ${#skipped[@]}"
  [[ ${#skipped[@]} -eq 0 ]] || printf '  %s\n' "${skipped[@]}"
  [[ $status -eq 0 && ${#skipped[@]} -eq 0 ]]
}

"$root/scripts/setup.sh"

echo "== build and test"
"$root/scripts/build.sh" "$root/build" -DTAVLO_WERROR=ON
run_ctest "$root/build"

echo "== sanitizers (address with leak detection, undefined)"
"$root/scripts/build.sh" "$root/build-sanitize" -DTAVLO_WERROR=ON -DTAVLO_SANITIZE=ON -DTAVLO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
run_ctest "$root/build-sanitize" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [[ "$fuzz_seconds" != 0 ]]; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  fuzz_build="$root/build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DTAVLO_FUZZ=ON -DTAVLO_WERROR=ON \
    -DTAVLO_TESTS=OFF -DTAVLO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  mapfile -t targets < <(ninja -C "$fuzz_build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
  if [[ ${#targets[@]} -gt 0 ]]; then
    cmake --build "$fuzz_build" -j "$jobs" --target "${targets[@]}"
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  passed=0 failed=0
  for t in "${targets[@]}"; do
    corpus="$work/$t"
    mkdir -p "$corpus"
    seeds="$root/tests/fuzz/corpus/$t"
    [[ -d "$seeds" ]] && cp -r "$seeds/." "$corpus/"
    if ASAN_OPTIONS=detect_leaks=0 "$fuzz_build/fuzz/$t" -max_total_time="$fuzz_seconds" \
         -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/$t-" "$corpus" \
         >"$work/$t.log" 2>&1; then
      echo "fuzz $t: ok ($(grep -c '' "$work/$t.log") log lines)"
      passed=$((passed + 1))
    else
      echo "fuzz $t: FAILED"; tail -40 "$work/$t.log"
      for unit in "$work/$t-"*; do
        [[ -f "$unit" ]] && { echo "input $(basename "$unit"), base64:"; base64 -w 0 "$unit"; echo; }
      done
      failed=$((failed + 1))
    fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [[ $failed -eq 0 ]]
fi
echo "== skipped tests: ${#skipped[@]}"
