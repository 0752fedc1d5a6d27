#!/usr/bin/env bash
# Measures Tovik side by side with peer engines in one run: perft against sjeng and Sjaak II,
# and fixed-depth searches (nodes, CPU time, nodes per second) against Fairy-Max and Phalanx.
# Rounds are interleaved (every program once per round, in turn) and each cell is the median
# CPU time (user + sys) over the rounds, less the median start-up cost of the same program, so
# that a busy machine slows every column alike. Every engine searches under a clock it cannot
# exhaust, so that the depth limit alone ends its search; a search cell whose engine's last
# thinking line fell short of that depth in any round is marked with the depth it reached.
#
# usage: tools/compare-speed.sh [--rounds N] [--depth N] [--baseline DIR] [BUILD_DIR]
#   BUILD_DIR   the build tree holding tovik and perft (default: build)
#   --baseline  a second build tree, shown as "tovik-base" (for before/after comparisons)
#   --rounds    rounds of every measurement (default 5)
#   --depth     search depth of the fixed-depth searches, for every engine (default 8)
set -euo pipefail

rounds=5
depth=8
baseline=""
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
for tool in /usr/bin/time /usr/games/sjeng /usr/games/sjaakii /usr/games/fairymax /usr/games/phalanx \
            "$build/tovik" "$build/perft"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- Timing -------------------------------------------------------------------------------------

# Runs a command with stdin from a file and appends its CPU seconds to a sample file.
# usage: timed SAMPLES INPUT OUTPUT command...
timed() {
  local samples=$1 input=$2 output=$3
  shift 3
  (cd "$work/scratch" && /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" < "$input" > "$output" 2>&1) || true
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/cpu" >> "$samples"
}

# Prints the median of the numbers in a file.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- Perft ---------------------------------------------------------------------------------------

perftNames=(start kiwipete)
perftFens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
perftDepths=(6 5)
perftCounts=(119060324 193690690)
perftOnes=(20 48)   # depth 1, the start-up measurement

# Writes the input of one perft run. usage: perftInput PROGRAM FEN DEPTH COUNT FILE
perftInput() {
  case "$1" in
    tovik|tovik-base) printf '%s ;D%d %d\n' "$2" "$3" "$4" ;;
    sjeng) printf 'new\nsetboard %s\nperft %d\nquit\n' "$2" "$3" ;;
    sjaakii) printf 'setboard %s\nperft %d\nquit\n' "$2" "$3" ;;
  esac > "$5"
}

# Tells whether a perft output shows the expected count. usage: perftChecks PROGRAM DEPTH COUNT FILE
perftChecks() {
  case "$1" in
    tovik|tovik-base) grep -q ' 0 failed' "$4" ;;
    sjeng) grep -q "Raw nodes for depth $2: $3\$" "$4" ;;
    sjaakii) grep -aEq "(^|> ) *$2 +$3 " "$4" ;;
  esac
}

perftCommand() {
  case "$1" in
    tovik) echo "$build/perft --quiet -" ;;
    tovik-base) echo "$baseline/perft --quiet -" ;;
    sjeng) echo /usr/games/sjeng ;;
    sjaakii) echo /usr/games/sjaakii ;;
  esac
}

perftPrograms=(tovik sjeng sjaakii)
[ -n "$baseline" ] && perftPrograms=(tovik tovik-base sjeng sjaakii)

# ---- Fixed-depth searches ------------------------------------------------------------------------

searchNames=(start italian middlegame tactics)
searchFens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
            "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
            "r2q1rk1/pp1bbppp/2n1pn2/2pp4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R b KQ - 0 9"
            "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 6")

searchCommand() {
  case "$1" in
    tovik) echo "$build/tovik" ;;
    tovik-base) echo "$baseline/tovik" ;;
    fairymax) echo /usr/games/fairymax ;;
    phalanx) echo "/usr/games/phalanx -b- -l-" ;;
  esac
}

# Prints the edit-mode commands that set up a FEN (for engines without setboard); a Black move
# first hands the move to Black, as edit mode keeps the side to move.
editCommands() {
  [ "$(echo "$1" | cut -d' ' -f2)" = b ] && printf 'a2a3\n'
  printf 'edit\n#\n'
  echo "${1%% *}" | awk '{
    n = split($0, ranks, "/")
    for (r = 1; r <= n; r++) {
      file = 0
      for (i = 1; i <= length(ranks[r]); i++) {
        c = substr(ranks[r], i, 1)
        if (c ~ /[1-8]/) { file += c; continue }
        square = substr("abcdefgh", file + 1, 1) (9 - r)
        if (c ~ /[A-Z]/) white = white c square "\n"; else black = black toupper(c) square "\n"
        file++
      }
    }
    printf "%sc\n%s.\n", white, black
  }'
}

# Runs one xboard search (or, without a FEN, only start-up and quit) and waits for its move.
# usage: xboardRun PROGRAM FEN SAMPLES OUTPUT
xboardRun() {
  local program=$1 fen=$2 samples=$3 output=$4
  rm -f "$work/fifo" "$output" && mkfifo "$work/fifo"
  # The feeder holds the pipe open until the engine has answered with its move.
  (
    if [ -z "$fen" ]; then
      printf 'xboard\nquit\n'
    else
      printf 'xboard\nprotover 2\nnew\nforce\n'
      case "$program" in
        tovik|tovik-base) printf 'epd\n%s%s\n' "${fen%% *}" "$(echo "$fen" | cut -d' ' -f2)" ;;
        fairymax) editCommands "$fen" ;;
        *) printf 'setboard %s\n' "$fen" ;;
      esac
      # One move in ten hours: no engine's own time rule ends the search before the depth limit
      # does. Tovik searches to a fixed depth without a clock once "sd" follows the clock.
      printf 'level 1 600 0\ntime 3600000\notim 3600000\n'
      # Phalanx takes its depth limit as "depth"; the others as "sd".
      case "$program" in
        phalanx) printf 'post\ndepth %d\ngo\n' "$depth" ;;
        *) printf 'post\nsd %d\ngo\n' "$depth" ;;
      esac
      for ((wait = 0; wait < 12000; wait++)); do
        grep -aq '^move ' "$output" 2>/dev/null && break
        sleep 0.05
      done
      printf 'quit\n'
    fi
  ) > "$work/fifo" &
  # shellcheck disable=SC2046
  timed "$samples" "$work/fifo" "$output" $(searchCommand "$program")
  wait
}

# Prints the node count of a search: Tovik's closing total, else the last thinking line's.
searchNodes() {
  if grep -aq 'nodes=' "$1"; then
    grep -ao 'nodes=[0-9]*' "$1" | tail -1 | cut -d= -f2
  else
    grep -aE '^ *[0-9]+\.? +-?[0-9]+ +[0-9]+ +[0-9]+' "$1" | tail -1 | awk '{ print $4 }'
  fi
}

# Prints the depth of a search's last thinking line (0 when it printed none).
searchDepth() {
  grep -aE '^ *[0-9]+\.? +-?[0-9]+ +[0-9]+ +[0-9]+' "$1" | tail -1 |
    awk '{ d = $1; sub(/\.$/, "", d); depth = d + 0 } END { print depth + 0 }'
}

searchPrograms=(tovik fairymax phalanx)
[ -n "$baseline" ] && searchPrograms=(tovik tovik-base fairymax phalanx)

# ---- The rounds ------------------------------------------------------------------------------------

mkdir -p "$work/scratch" "$work/s"
for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds" >&2
  for p in "${!perftNames[@]}"; do
    for program in "${perftPrograms[@]}"; do
      for kind in one full; do
        d=${perftDepths[$p]}; n=${perftCounts[$p]}
        [ $kind = one ] && d=1 && n=${perftOnes[$p]}
        perftInput "$program" "${perftFens[$p]}" "$d" "$n" "$work/in"
        # shellcheck disable=SC2046
        timed "$work/s/perft-$p-$program-$kind" "$work/in" "$work/out" $(perftCommand "$program")
        perftChecks "$program" "$d" "$n" "$work/out" ||
          { echo "$program perft ${perftNames[$p]} depth $d: wrong count" >&2; cat "$work/out" >&2; exit 1; }
      done
    done
  done
  for program in "${searchPrograms[@]}"; do
    xboardRun "$program" "" "$work/s/start-$program" "$work/out"
  done
  for s in "${!searchNames[@]}"; do
    for program in "${searchPrograms[@]}"; do
      xboardRun "$program" "${searchFens[$s]}" "$work/s/search-$s-$program" "$work/out"
      searchNodes "$work/out" > "$work/s/nodes-$s-$program"
      searchDepth "$work/out" >> "$work/s/depth-$s-$program"
    done
  done
done

# ---- The tables ------------------------------------------------------------------------------------

echo "Perft (make, legality test and unmake to the leaves), median CPU seconds over $rounds rounds"
echo "less the depth-1 run; M leaves per CPU second:"
printf '| position | depth | leaves |'; for program in "${perftPrograms[@]}"; do printf ' %s |' "$program"; done; echo
printf '|---|---|---|'; for program in "${perftPrograms[@]}"; do printf -- '---|'; done; echo
for p in "${!perftNames[@]}"; do
  printf '| %s | %d | %d |' "${perftNames[$p]}" "${perftDepths[$p]}" "${perftCounts[$p]}"
  for program in "${perftPrograms[@]}"; do
    full=$(median "$work/s/perft-$p-$program-full"); one=$(median "$work/s/perft-$p-$program-one")
    awk -v f="$full" -v o="$one" -v n="${perftCounts[$p]}" \
      'BEGIN { t = f - o; if (t < 0.001) t = 0.001; printf " %.2f s, %.1f M/s |", t, n / t / 1e6 }'
  done
  echo
done
echo
echo "Fixed-depth searches (sd $depth), median CPU seconds over $rounds rounds less start-up;"
echo "nodes as each engine counts and reports them (\"depth n\": the shallowest last thinking line"
echo "of the rounds, where one fell short of depth $depth):"
printf '| position |'; for program in "${searchPrograms[@]}"; do printf ' %s |' "$program"; done; echo
printf '|---|'; for program in "${searchPrograms[@]}"; do printf -- '---|'; done; echo
for s in "${!searchNames[@]}"; do
  printf '| %s |' "${searchNames[$s]}"
  for program in "${searchPrograms[@]}"; do
    t=$(median "$work/s/search-$s-$program"); st=$(median "$work/s/start-$program")
    nodes=$(cat "$work/s/nodes-$s-$program"); nodes=${nodes:-0}
    reached=$(sort -n "$work/s/depth-$s-$program" | head -1)
    awk -v t="$t" -v st="$st" -v n="$nodes" -v reached="$reached" -v asked="$depth" \
      'BEGIN { c = t - st; if (c < 0.001) c = 0.001; printf " %.2f s, %d nodes, %.0f k/s", c, n, n / c / 1e3
               if (reached < asked) printf ", depth %d", reached
               printf " |" }'
  done
  echo
done
printf '| start-up |'
for program in "${searchPrograms[@]}"; do printf ' %.2f s |' "$(median "$work/s/start-$program")"; done
echo
