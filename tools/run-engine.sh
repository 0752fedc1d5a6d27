#!/usr/bin/env bash
# Builds the engine (and only it) in build/ and starts it in the current directory, where it
# reads settings.ini and tovik.bkt and writes tovikcom.log. Installs what the build lacks.
set -euo pipefail
source="$(cd "$(dirname "$0")/.." && pwd)"
. "$source/tools/ensure-packages.sh"
ensurePackages "${enginePackages[@]}"
cmake -S "$source" -B "$source/build" >/dev/null
cmake --build "$source/build" -j "$(nproc)" --target tovik
exec "$source/build/tovik"
