#!/usr/bin/env bash
# Plays short matches of the engine against other xboard engines through a real xboard, run
# headless under a virtual X server, and checks that every game ended by a chess result and that
# the engine itself always ended with exit code 0 (xboard does not notice an engine that dies).
# A loss of the engine on time is a fault only when the engine overran: the dialogue of every
# engine start is recorded with a time stamp on each line, and clockreport (built beside the
# engine) holds each move's own time against its hard limit and its clock. A loss that xboard
# charged beyond the engine's own time is the machine's and is only reported.
#
#   play_matches.sh [--moves N] ENGINE TIME INCREMENT MATCH...
#   MATCH is OPPONENT:VARIANT:GAMES, for instance fairymax:normal:2 or sjaakii:fischerandom:2;
#   --moves N gives TIME for every N moves (a session clock; INCREMENT must be 0 then);
#   --busy N runs N busy loops beside the matches (Nx: N per core), for a crowded machine;
#   --keep keeps the matches' files (games, xboard's debug file, the engine's log, the
#   time-stamped records of its dialogue) after a pass.
#
# Exit code 0 when every game passed, 1 on a failure, 77 when a tool is missing outside CI.
# Every process started here ends with the script, on every path: each match runs in a process
# group of its own, which the exit trap ends, also after a signal or when the parent has gone.
set -uo pipefail

# The decision over a finished match, in its folder: the games (games.pgn), xboard's exit status
# (status), the engine's exit codes (exits) and the records of its dialogue (dialogue.N.log),
# which clockreport ($clockReport) reads.

# Runs clockreport over the engine's records of one game of a match; its exit code 2 tells of an
# overrun of the engine's own limits.
reportGameClock() {
  local dir=$1 number=$2 records=() n=1
  while [ -e "$dir/dialogue.$n.log" ]; do records+=("$dir/dialogue.$n.log"); n=$((n + 1)); done
  [ -x "$clockReport" ] && [ ${#records[@]} -gt 0 ] || return 1
  "$clockReport" --game "$number" "${records[@]}"
}

# Decides a loss of the engine on time: a fault only when one of its moves overran, by its own
# time, its hard limit (beyond clockreport's allowance) or its clock. A loss xboard charged
# beyond that is the machine's latency, reported with the clock figures.
checkTimeLoss() {
  local dir=$1 name=$2 number=$3 report status
  report=$(reportGameClock "$dir" "$number")
  status=$?
  if [ $status = 2 ]; then
    echo "$name game $number: the engine lost on time and overran its own limits:"
  elif [ $status != 0 ]; then
    echo "$name game $number: the engine lost on time; its own time cannot be checked" \
         "(no clockreport beside the engine or no records of the dialogue)"
  elif ! printf '%s\n' "$report" | grep -qiE "^game $number: result .*(on time|flag)"; then
    echo "$name game $number: the engine lost on time, but its records of that game end otherwise:"
    status=1
  else
    echo "$name game $number: the engine lost on time charged by the interface beyond its own" \
         "time, not counted as a fault:"
  fi
  [ -n "$report" ] && printf '%s\n' "$report" | sed 's/^/    /'
  return $status
}

# Checks one finished match; prints what it found and returns 1 on any fault.
checkMatch() {
  local dir=$1 name=$2 games=$3 fault=0
  local status
  status=$(cat "$dir/status" 2>/dev/null || echo none)
  if [ "$status" != 0 ]; then
    echo "$name: xboard ended with status $status (124: the match stalled)"
    fault=1
  fi
  # One game per line: the movetext unwrapped, the result token last.
  local gameLines
  gameLines=$(tr '\n' ' ' < "$dir/games.pgn" 2>/dev/null | sed 's/\[Event /\n[Event /g' | grep '^\[Event ')
  local played
  played=$(printf '%s\n' "$gameLines" | grep -c '^\[Event ')
  if [ "$played" != "$games" ]; then
    echo "$name: $played of $games games were played"
    fault=1
  fi
  local number=0
  while IFS= read -r game; do
    [ -n "$game" ] || continue
    number=$((number + 1))
    local ending
    ending=$(printf '%s\n' "$game" | grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\) *$')
    local white black
    white=$(printf '%s\n' "$game" | sed -n 's/.*\[White "\([^"]*\)"\].*/\1/p')
    black=$(printf '%s\n' "$game" | sed -n 's/.*\[Black "\([^"]*\)"\].*/\1/p')
    echo "$name game $number: $white - $black: ${ending:-no result}"
    # A chess result: mate, stalemate, resignation, a draw by rule or by agreement. Illegal
    # moves, false claims and lost engines are faults, whoever caused them; an opponent that
    # loses on time (on a loaded machine) is only reported, and so is a loss of the engine on
    # time that xboard charged beyond the engine's own time.
    local loser=none
    case $(printf '%s\n' "$ending" | grep -oE '(1-0|0-1|1/2-1/2|\*) *$' | tr -d ' ') in
      1-0) loser=$black ;;
      0-1) loser=$white ;;
    esac
    local onTime=0
    printf '%s\n' "$ending" | grep -qiE 'on time|flag' && [ "$loser" != none ] &&
      ! printf '%s\n' "$ending" | grep -qiE 'illegal|invalid|false|crash|exit|abort|disconnect|stall' &&
      onTime=1
    if [ $onTime = 1 ] && [ "${loser#Tovik}" = "$loser" ]; then
      echo "$name game $number: the opponent lost on time, not counted as a fault"
    elif [ $onTime = 1 ]; then
      checkTimeLoss "$dir" "$name" "$number" || fault=1
      continue
    elif [ -z "$ending" ] || printf '%s\n' "$ending" | grep -qiE 'time|illegal|invalid|forfeit|false|crash|exit|abort|disconnect|stall|\*'; then
      fault=1
    elif ! printf '%s\n' "$ending" | grep -qiE 'mate|resign|repetition|50|fifty|insufficient|material|agree|drawn game'; then
      echo "$name game $number: unknown ending"
      fault=1
    fi
    # An overrun in a game not lost on time is reported, not counted.
    local report
    if report=$(reportGameClock "$dir" "$number"); [ $? = 2 ]; then
      echo "$name game $number: the engine overran its own limits (not counted: not lost on time):"
      printf '%s\n' "$report" | grep -E '^(overrun|own time)' | sed 's/^/    /'
    fi
  done <<< "$gameLines"
  # Every start of the engine must have ended by itself with exit code 0.
  if [ ! -s "$dir/exits" ]; then
    echo "$name: the engine's exit was never recorded"
    fault=1
  elif grep -qv '^0$' "$dir/exits"; then
    echo "$name: the engine ended with exit codes $(tr '\n' ' ' < "$dir/exits")"
    fault=1
  fi
  return $fault
}

# Sourced, the script only defines the functions above: its test runs them over fixture matches.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

movesPerSession=0
busyLoops=0
keepAlways=0
while [ $# -gt 0 ]; do
  case $1 in
    --moves) movesPerSession=$2; shift 2 ;;
    --busy) busyLoops=$2; shift 2 ;;
    --keep) keepAlways=1; shift ;;
    *) break ;;
  esac
done
case $busyLoops in *x) busyLoops=$(( ${busyLoops%x} * $(nproc) )) ;; esac
if [ $# -lt 4 ]; then
  echo "usage: $0 [--moves N] [--busy N] ENGINE TIME INCREMENT OPPONENT:VARIANT:GAMES..." >&2
  exit 2
fi
engine=$(readlink -f "$1")
timeControl=$2
increment=$3
shift 3

# Finds a program in PATH or in /usr/games, where Debian puts xboard and the chess engines.
findTool() {
  command -v "$1" 2>/dev/null || { [ -x "/usr/games/$1" ] && echo "/usr/games/$1"; }
}

missing=()
xboard=$(findTool xboard) || missing+=(xboard)
# The interpreter itself, not a version manager's shim, which may not work under the matches' HOME.
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) && [ -n "$python" ] ||
  missing+=(python3)
stampLines=$(dirname "$(readlink -f "$0")")/stamp_lines.py
clockReport=$(dirname "$engine")/clockreport
xvfbRun=$(findTool xvfb-run) || missing+=(xvfb-run)
for match in "$@"; do
  opponent=${match%%:*}
  findTool "$opponent" >/dev/null || missing+=("$opponent")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  # CI installs them, so there a missing tool is a failure; elsewhere the games are skipped.
  if [ "${CI:-}" = "true" ]; then exit 1; fi
  exit 77
fi

# The opponents run without address randomisation where it can be switched off: Fairy-Max takes
# a command it does not know ("computer", which xboard sends at every game) for a move, reads the
# board at a wild index and, with randomisation, crashes at about every second start.
noRandomisation=
setarch -R true 2>/dev/null && noRandomisation="setarch -R "

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-games.XXXXXX")
keepWork=$keepAlways
groups=()
watchdog=

# Ends every match's process group (politely, then for sure) and removes the work directory.
cleanUp() {
  trap - EXIT INT TERM HUP
  [ -n "$watchdog" ] && kill -TERM -- "-$watchdog" 2>/dev/null
  local group
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
  for group in "${groups[@]}"; do
    for _ in 1 2 3 4 5; do kill -0 -- "-$group" 2>/dev/null || break; sleep 1; done
    kill -KILL -- "-$group" 2>/dev/null
  done
  [ $keepWork = 1 ] || rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A parent or a script killed outright (a time-boxed run, SIGKILL) runs no trap: the watchdog
# then ends the script and the match groups listed in the work directory.
setsid bash -c 'while kill -0 "$1" && kill -0 "$2"; do sleep 2; done
  kill -TERM "$2"
  for group in $(cat "$3"); do kill -TERM -- "-$group"; done
  sleep 5
  for group in $(cat "$3"); do kill -KILL -- "-$group"; done
  rm -rf "$4"' watchdog "$PPID" $$ "$work/groups" "$work" >/dev/null 2>&1 &
watchdog=$!

# Seconds a game may take at most: both clocks run out in every session of 150 moves, plus the
# increments of 150 moves, plus xboard's start-up wait for the engines' features.
baseSeconds=$(awk -v t="$timeControl" 'BEGIN { n = split(t, p, ":"); print (n == 2 ? p[1] * 60 + p[2] : p[1] * 60) }')
sessions=$(awk -v m="$movesPerSession" 'BEGIN { print (m > 0 ? int((150 + m - 1) / m) : 1) }')
gameSeconds=$(awk -v b="$baseSeconds" -v s="$sessions" -v i="$increment" 'BEGIN { printf "%d", 2 * b * s + 300 * i + 20 }')
clockOptions=(-tc "$timeControl" -inc "$increment")
[ "$movesPerSession" -gt 0 ] && clockOptions=(-mps "$movesPerSession" -tc "$timeControl")

# Plays one match in its own directory; writes its files there.
playMatch() {
  local dir=$1 opponent=$2 variant=$3 games=$4
  mkdir -p "$dir/tovik" "$dir/opponent" "$dir/home"
  # The engine runs under a shell that records its exit code. xboard signals that shell after
  # "quit"; the trap lets it wait for the engine's own exit. Between xboard and the engine a
  # copier on each side records every line with the time it passed (dialogue.N.log for the N-th
  # start), which comes closest to the engine's own reading and sending: the engine's log has no
  # times, and xboard's debug file stamps xboard's own view, which is what it charges. The
  # engine itself stays the shell's child with its signals and files as before.
  cat > "$dir/tovik/engine.sh" <<WRAPPER
#!/bin/sh
trap 'echo signal >> "$dir/signals"' TERM INT HUP
n=1
while [ -e "$dir/dialogue.\$n.log" ]; do n=\$((n + 1)); done
: > "$dir/dialogue.\$n.log"
"$python" "$stampLines" Console "$dir/dialogue.\$n.log" |
  { trap : TERM INT HUP; "$engine"; echo "\$?" >> "$dir/exits"; } |
  "$python" "$stampLines" Engine "$dir/dialogue.\$n.log"
WRAPPER
  chmod +x "$dir/tovik/engine.sh"
  local variantOptions=()
  [ "$variant" = normal ] || variantOptions=(-variant "$variant")
  # In the foreground, timeout keeps to the match's process group, which the exit trap ends.
  HOME="$dir/home" timeout --foreground $((games * gameSeconds + 60)) \
    "$xvfbRun" -a "$xboard" -noGUI -xexit -autoflag -mg "$games" \
    "${clockOptions[@]}" "${variantOptions[@]}" \
    -fcp "$dir/tovik/engine.sh" -fd "$dir/tovik" \
    -scp "$noRandomisation$(findTool "$opponent")" -sd "$dir/opponent" \
    -sgf "$dir/games.pgn" -debug -nameOfDebugFile "$dir/xboard.debug" \
    -saveSettingsOnExit false > "$dir/xboard.out" 2>&1
  echo $? > "$dir/status"
}

# The busy loops form one more process group, ended with the matches' groups.
if [ "$busyLoops" -gt 0 ]; then
  setsid bash -c 'for _ in $(seq "$1"); do (while :; do :; done) & done; wait' busy "$busyLoops" &
  groups+=($!)
  echo $! >> "$work/groups"
fi

index=0
pids=()
for match in "$@"; do
  IFS=: read -r opponent variant games <<< "$match"
  setsid bash -c "$(declare -f playMatch findTool); $(declare -p engine python stampLines xboard xvfbRun gameSeconds clockOptions noRandomisation); playMatch \"\$@\"" \
    playMatch "$work/match$index" "$opponent" "$variant" "$games" &
  pids+=($!)
  groups+=($!)
  echo $! >> "$work/groups"
  index=$((index + 1))
  # xvfb-run -a looks for a free display number; starts too close together may pick the same.
  sleep 3
done
for pid in "${pids[@]}"; do wait "$pid"; done
[ "$busyLoops" -gt 0 ] && kill -TERM -- "-${groups[0]}" 2>/dev/null

failed=0
index=0
for match in "$@"; do
  IFS=: read -r opponent variant games <<< "$match"
  checkMatch "$work/match$index" "$opponent/$variant" "$games" || failed=1
  index=$((index + 1))
done

if [ $failed = 1 ]; then
  keepWork=1
  echo "matches kept for inspection in $work"
  exit 1
fi
[ $keepWork = 1 ] && echo "matches kept in $work"
echo "every game ended by a chess result; the engine always exited with 0"
