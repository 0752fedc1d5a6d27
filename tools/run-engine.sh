#!/usr/bin/env bash
# Builds the engine (and only it) in build/ and starts it in the current directory, where it
# reads settings.ini and tovik.bkt and writes tovikcom.log. Installs what the build lacks.
# A start builds only when the files the build reads are not those of the last build: after
# every build their list, with each file's size and time, is kept beside the engine, and a
# start whose list is the same starts the engine at once. Comparing lists takes tens of milliseconds,
# cmake's own up-to-date check seconds on a busy machine; and since only those files count, the
# log written here, settings, books, games, an editor's files or a source dated in the future
# cannot send every later start through the build.
set -euo pipefail
source="$(cd "$(dirname "$0")/.." && pwd -P)"
engine="$source/build/tovik"
builtFrom="$engine.inputs"

# Prints the files the build reads as "size time path" lines in a fixed order: the sources,
# the build files and the package list among the tracked files of a git checkout (and the new
# ones git does not ignore, which the build's globs take too), or, in a copy without git, among
# all files outside .git and the build folders. A file gone before stat reaches it is left out
# and a listing that fails is short or empty: either differs, so a fault here leads to a build,
# never to a stale engine.
buildInputs() {
  cd "$source"
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -name .git -o -type d -name 'build*' \) -prune -o -type f -printf '%P\0'
  fi | grep -zE '(^|/)(CMakeLists\.txt|[^/]*\.(cpp|h|cmake))$|^tools/ensure-packages\.sh$' |
    LC_ALL=C sort -zu | { xargs -0r stat --printf '%s %.9Y %n\n' -- 2>/dev/null || true; }
}

# Tells whether a file that is new or changed since the last build is dated before that build,
# as an archive or a copy that keeps times leaves it: make, which goes by the times, would take
# what was built from the old file as up to date.
changedFileDatedBeforeLastBuild() {
  [ -f "$builtFrom" ] || return 1
  printf '%s\n' "$inputs" | awk -v built="$(stat --printf '%.9Y' "$builtFrom")" '
    NR == FNR { last[$0]; next }
    !($0 in last) {
      split($2, t, "."); split(built, b, ".")
      if (t[1] + 0 < b[1] + 0 || (t[1] == b[1] && t[2] <= b[2])) found = 1
    }
    END { exit !found }' "$builtFrom" -
}

inputs="$(buildInputs)" || true
if [ -x "$engine" ] && [ -n "$inputs" ] && [ -f "$builtFrom" ] && [ "$inputs" = "$(<"$builtFrom")" ]; then
  exec "$engine"
fi
. "$source/tools/ensure-packages.sh"
ensurePackages "${enginePackages[@]}"
cmake -S "$source" -B "$source/build" >/dev/null
cleanFirst=()
if changedFileDatedBeforeLastBuild; then cleanFirst=(--clean-first); fi
cmake --build "$source/build" -j "$(nproc)" --target tovik "${cleanFirst[@]}"
# The list taken before the build: a file changed while it ran sends the next start through it.
printf '%s\n' "$inputs" > "$builtFrom.new" && mv -f "$builtFrom.new" "$builtFrom"
exec "$engine"
