#!/usr/bin/env bash
# Runs the games script's decision over the finished matches in matches/, one game each, with
# the records of the engine's dialogue that clockreport reads: a loss on time in which the engine
# overran fails the match, one that the interface charged beyond the engine's own time passes,
# and so does an overrun in a game lost otherwise, which is only reported.
#
#   check_match_test.sh CLOCKREPORT
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
. "$here/play_matches.sh"
tool=$1
[ -x "$tool" ] || { echo "FAIL: no clockreport at $tool"; exit 1; }

failed=0
# match folder | clockreport | the decision's exit code | a line it must print
while IFS='|' read -r match clockReport expected line; do
  output=$(checkMatch "$here/matches/$match" "$match" 1)
  status=$?
  if [ "$status" != "$expected" ] || ! printf '%s\n' "$output" | grep -qF "$match game 1: $line"; then
    echo "FAIL: $match with clockreport $clockReport: exit code $status, not $expected, or no line" \
         "\"$line\":"
    printf '%s\n' "$output" | sed 's/^/    /'
    failed=1
  fi
done <<CASES
lost-on-time-overrun|$tool|1|the engine lost on time and overran its own limits
lost-on-time-charged|$tool|0|the engine lost on time charged by the interface beyond its own time
lost-on-time-charged|$here/no-clockreport|1|the engine lost on time; its own time cannot be checked
resigned-after-overrun|$tool|0|the engine overran its own limits (not counted: not lost on time)
CASES
[ $failed = 0 ] && echo "every match decided as expected"
exit $failed
