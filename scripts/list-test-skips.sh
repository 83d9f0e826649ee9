#!/usr/bin/env bash
# Names every test that skipped in the last test run, with its entry, its
# own reason and, for an allowed skip, the allow-list's reason: an entry
# that runs a whole executable passes with an allowed skip inside, and ctest
# shows nothing of a passing entry. A skip the allow-list does not name has
# failed its entry already.
# Usage: list-test-skips.sh <build dir>
set -u
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  / Test: / && !entry { entry = substr($0, index($0, " Test: ") + 7) }
  /" end time:/ { entry = "" }
  /^skip (not )?allowed: / { lines[++count] = "  " entry ": " $0 }
  END {
    if (count == 0) exit
    print "== skipped tests (" count ")"
    for (i = 1; i <= count; ++i) print lines[i]
  }
' "$log"
