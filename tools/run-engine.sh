#!/usr/bin/env bash
# Builds the engine (and only it) in build/ and starts it in the current directory, where it
# reads settings.ini and tovik.bkt and writes tovikcom.log. Installs what the build lacks. An
# engine newer than every file the build reads starts at once: cmake's own up-to-date check
# takes seconds on a busy machine, a look at the files' times milliseconds. Only the sources,
# the build files and the package list count: the log the engine writes here, settings, books
# and games kept in the tree must not send every later start through the build.
set -euo pipefail
source="$(cd "$(dirname "$0")/.." && pwd)"
engine="$source/build/tovik"

# Prints the first input of the build newer than the engine: a source, a build file, the package
# list, or a folder of sources whose list of files changed (a source removed or renamed).
firstChangedInput() {
  find "$source" \( -path "$source/build*" -o -path "$source/.git" \) -prune -o -newer "$engine" \
    \( -type f \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt -o -name '*.cmake' \
                 -o -path "$source/tools/ensure-packages.sh" \) \
       -o -type d -exec sh -c 'for f in "$1"/*.cpp "$1"/*.h; do [ -e "$f" ] && exit 0; done; exit 1' \
                  sh {} \; \) -print -quit
}

if [ -x "$engine" ] && [ -z "$(firstChangedInput)" ]; then
  exec "$engine"
fi
. "$source/tools/ensure-packages.sh"
ensurePackages "${enginePackages[@]}"
cmake -S "$source" -B "$source/build" >/dev/null
cmake --build "$source/build" -j "$(nproc)" --target tovik
touch "$engine"   # up to date now, also when a change touched no source of it (a test)
exec "$engine"
