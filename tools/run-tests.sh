#!/usr/bin/env bash
# Builds and runs everything CI runs: the suite with a few real games through xboard (build/),
# the sanitizer subset (build-sanitize/, address and undefined behaviour) and the threaded
# dialogues under the thread sanitizer (build-tsan/). Installs what is missing first. Every
# stage runs even when an earlier one fails; the exit code is 1 when any failed.
set -uo pipefail
source="$(cd "$(dirname "$0")/.." && pwd)"
. "$source/tools/ensure-packages.sh"
# GoogleTest, and for the games the interface, its virtual X server and the opponents.
ensurePackages "${enginePackages[@]}" libgtest-dev xboard xvfb xauth fairymax sjaakii phalanx || exit 1
# With everything installed, a missing game tool is a failure, not a skipped test.
export CI=true
failed=()

# Prints how many jobs may run at once: one per core, fewer when the memory available now does
# not hold that many jobs of the given MiB each (a crowded machine must not swap or kill them).
jobsWithin() {
  local perJob=$1 jobs available
  jobs=$(nproc)
  available=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
  if [ -n "$available" ] && [ $((available / perJob)) -lt "$jobs" ]; then jobs=$((available / perJob)); fi
  [ "$jobs" -ge 1 ] || jobs=1
  echo "$jobs"
}

# Configures and builds one tree, then runs the tests of the given ctest selection in it, as
# many at once as the memory holds of its largest test (MiB: the test process and the engines
# it runs side by side). A compiler takes up to about 600 MiB.
runStage() {
  local name=$1 tree=$2 selection=$3 testMiB=$4
  shift 4
  echo "== $name"
  local start=$SECONDS
  if ! cmake -S "$source" -B "$source/$tree" "$@" >/dev/null ||
     ! cmake --build "$source/$tree" -j "$(jobsWithin 800)" ||
     ! ctest --test-dir "$source/$tree" --output-on-failure -j "$(jobsWithin "$testMiB")" $selection; then
    failed+=("$name")
  fi
  echo "== $name: $((SECONDS - start)) s"
}

runStage "suite and short games" build "-LE slow" 300
runStage "sanitizers" build-sanitize "-L sanitize" 400 -DTOVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
runStage "thread sanitizer" build-tsan "-L tsan" 600 -DTOVIK_TSAN=ON -DCMAKE_BUILD_TYPE=Debug

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "every stage passed"
