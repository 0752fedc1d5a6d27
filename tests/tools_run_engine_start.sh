#!/usr/bin/env bash
# Starts the engine through tools/run-engine.sh in a copy of the tracked source tree, with the
# real build: once the engine is built, a start builds only after a change of the files the
# build reads. Starts from tools/ and from the root, where the engine's log, a user's settings,
# book and games and other files land, build nothing; a source dated a day ahead builds once;
# after a removed source every start builds, and the old engine never starts; a source changed
# with an old time builds the engine anew.
# Fakes first in PATH note in a file that they ran: cmake (then runs the real one, with two
# jobs) and dpkg-query (answers "installed", so no test installs anything).
#
#   tools_run_engine_start.sh SOURCE CMAKE WORK
set -uo pipefail
source=$1
realCmake=$2
work=$3
copy=$work/copy
rm -rf "$work"
mkdir -p "$copy" "$work/bin"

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
printf 'nHashTables=262144\nnPawnTables=32768\n' > "$copy/settings.ini"
cp "$copy/settings.ini" "$copy/tools/settings.ini"

ran=$work/ran
banner='Tovik 2.83 (2005)'
cat > "$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
echo cmake >> "$ran"
args=()
while [ \$# -gt 0 ]; do
  case \$1 in
    -j) args+=(-j 2); shift 2 ;;
    *) args+=("\$1"); shift ;;
  esac
done
exec "$realCmake" "\${args[@]}"
FAKE
cat > "$work/bin/dpkg-query" <<FAKE
#!/bin/sh
echo dpkg-query >> "$ran"
echo "install ok installed"
FAKE
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"

# Starts the engine through the script from FOLDER of the copy with "quit" as its input; sets
# output, status and built (yes when the package check and cmake ran, no when neither did).
start() {
  rm -f "$ran"
  output=$(cd "$copy/$1" && printf 'quit\n' |
           PATH="$work/bin:$PATH" timeout 3000 "$copy/tools/run-engine.sh" 2>&1)
  status=$?
  built=no
  if grep -qx dpkg-query "$ran" 2>/dev/null && grep -qx cmake "$ran"; then
    built=yes
  elif [ -e "$ran" ]; then
    fail "the start ran only $(tr '\n' ' ' < "$ran"):"$'\n'"$output"
  fi
}

# Starts from FOLDER and expects BUILT (yes or no) and an engine started (started) or not
# (none); WHAT names the case.
expectStart() {
  local what=$1 folder=$2 expected=$3 engine=$4
  start "$folder"
  [ $built = "$expected" ] || fail "$what: built $built, expected $expected:"$'\n'"$output"
  if [ "$engine" = started ]; then
    [ $status = 0 ] || fail "$what: the start ended with $status:"$'\n'"$output"
    printf '%s\n' "$output" | grep -qxF "$banner" ||
      fail "$what: no banner:"$'\n'"$output"
  else
    [ $status != 0 ] || fail "$what: the start ended with 0 after a failed build:"$'\n'"$output"
    printf '%s\n' "$output" | grep -qF 'Tovik 2.83' &&
      fail "$what: an engine started after a failed build:"$'\n'"$output"
  fi
}

expectStart 'first start from tools/' tools yes started
[ -e "$copy/tools/tovikcom.log" ] || fail "the start from tools/ left no tovikcom.log there"
expectStart 'second start from tools/' tools no started

printf 'not a book\n' > "$copy/kept.bkt"
mkdir "$copy/games" && printf '[Event "kept"]\n' > "$copy/games/kept.pgn"
touch "$copy/board/notes.txt" "$copy/board/.movegen.cpp.swp"
expectStart 'a start from the root beside settings, a book, games, notes and a swap file' . no started
expectStart 'the start after it' tools no started

touch -d '+1 day' "$copy/engine/main.cpp"
expectStart 'a source dated a day ahead' tools yes started
expectStart 'the start after the build of the source dated ahead' tools no started

# A removed source file of the engine fails the link, which removes the engine; a removed
# header fails a compile and leaves the old engine in build/, which must not start.
for removed in board/movegen.cpp book/bookwrite.h; do
  mv "$copy/$removed" "$work/removed"
  expectStart "$removed removed" tools yes none
  expectStart "the start after the failed build without $removed" tools yes none
  mv "$work/removed" "$copy/$removed" && touch "$copy/$removed"
  expectStart "$removed back" tools yes started
  expectStart "the start after $removed came back" tools no started
done

# A change that comes with a time before the engine's (an archive, a copy keeping times): make
# alone would keep the engine built from the old file.
sed -i 's/engineYear = 2005;/engineYear = 2006;/' "$copy/engine/state.h" &&
  touch -d '2000-01-01 00:00:00' "$copy/engine/state.h" || fail "cannot change engine/state.h"
banner='Tovik 2.83 (2006)'
expectStart 'a header changed with a time of long ago' tools yes started
expectStart 'the start after its build' tools no started

# A git checkout of the same files reads the same list: no build. What git ignores counts for
# nothing, a new source it would add for something.
if command -v git >/dev/null; then
  (cd "$copy" && git init -q && git add -A && mkdir scratch && touch scratch/try.cpp &&
     echo scratch/ >> .git/info/exclude) >/dev/null || fail "cannot make the copy a git checkout"
  expectStart 'the copy made a git checkout, with an ignored source' tools no started
  touch "$copy/board/added.h"
  expectStart 'a new source git does not ignore' tools yes started
  expectStart 'the start after it' tools no started
fi

rm -rf "$work"
echo "the built engine started at once; only a changed, added or removed source built it again"
