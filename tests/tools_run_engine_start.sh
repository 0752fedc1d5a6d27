#!/usr/bin/env bash
# Starts the engine through tools/run-engine.sh in a copy of the source tree whose engine is
# built, from the copy's root: the first start and the one after it, which finds the first one's
# log there beside a user's settings, book and games, start the engine at once, with no package
# check and no build; a source newer than the engine, or one removed, sends the next start
# through both again.
# Fakes of cmake and dpkg-query first in PATH note in a file that they ran (cmake then fails).
#
#   tools_run_engine_start.sh SOURCE ENGINE WORK
set -uo pipefail
source=$1
engine=$2
work=$3
copy=$work/copy
rm -rf "$work"
mkdir -p "$copy/build" "$work/bin"

fail() {
  echo "FAIL: $*"
  exit 1
}

# The tracked files as a fresh checkout holds them; without git, the tree less its builds.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z | xargs -0 cp --parents -t "$copy") || fail "cannot copy the tree"
else
  tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf - ||
    fail "cannot copy the tree"
fi
[ -x "$copy/tools/run-engine.sh" ] || fail "no tools/run-engine.sh in the copy"
# Sources of long ago and an engine built after them, both older than anything written now.
find "$copy" -exec touch -h -d '2000-01-01 00:00:00' {} +
cp "$engine" "$copy/build/tovik" && touch -d '2000-01-02 00:00:00' "$copy/build/tovik" ||
  fail "cannot copy the engine"
printf 'nHashTables=262144\nnPawnTables=32768\n' > "$copy/settings.ini"
printf 'not a book\n' > "$copy/kept.bkt"
mkdir "$copy/games" && printf '[Event "kept"]\n' > "$copy/games/kept.pgn"

ran=$work/ran
cat > "$work/bin/cmake" <<FAKE
#!/bin/sh
echo cmake >> "$ran"
exit 1
FAKE
cat > "$work/bin/dpkg-query" <<FAKE
#!/bin/sh
echo dpkg-query >> "$ran"
echo "install ok installed"
FAKE
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"

# Starts the engine through the script with "quit" as its input; sets output and status.
start() {
  rm -f "$ran"
  output=$(cd "$copy" && printf 'quit\n' | PATH="$work/bin:$PATH" timeout 300 tools/run-engine.sh 2>&1)
  status=$?
}

for run in first second; do
  start
  [ -e "$ran" ] && fail "the $run start ran $(tr '\n' ' ' < "$ran"):"$'\n'"$output"
  [ $status = 0 ] || fail "the $run start ended with $status:"$'\n'"$output"
  printf '%s\n' "$output" | grep -qxF 'Tovik 2.83 (2005)' ||
    fail "the $run start printed no banner:"$'\n'"$output"
  [ -e "$copy/tovikcom.log" ] || fail "the $run start left no tovikcom.log in the tree's root"
done

for change in 'touch engine/main.cpp' 'rm tools/perft.cpp'; do
  (cd "$copy" && $change)
  start
  grep -qx dpkg-query "$ran" && grep -qx cmake "$ran" ||
    fail "$change did not send the start through the package check and the build:"$'\n'"$output"
  [ $status != 0 ] || fail "after $change the start went on after the failed build:"$'\n'"$output"
  find "$copy" -newer "$copy/build/tovik" -exec touch -h -d '2000-01-01 00:00:00' {} +
done

rm -rf "$work"
echo "the built engine started at once twice; a changed or removed source started the build"
