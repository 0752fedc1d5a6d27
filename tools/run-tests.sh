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
jobs=$(nproc)
failed=()

# Configures and builds one tree, then runs the tests of the given ctest selection in it.
runStage() {
  local name=$1 tree=$2 selection=$3
  shift 3
  echo "== $name"
  if ! cmake -S "$source" -B "$source/$tree" "$@" >/dev/null ||
     ! cmake --build "$source/$tree" -j "$jobs" ||
     ! ctest --test-dir "$source/$tree" --output-on-failure -j "$jobs" $selection; then
    failed+=("$name")
  fi
}

runStage "suite and short games" build "-LE slow"
runStage "sanitizers" build-sanitize "-L sanitize" -DTOVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
runStage "thread sanitizer" build-tsan "-L tsan" -DTOVIK_TSAN=ON -DCMAKE_BUILD_TYPE=Debug

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "every stage passed"
