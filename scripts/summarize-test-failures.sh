#!/usr/bin/env bash
# Prints, after a failed test run, the assertion lines of each failing test,
# so that the end of a long log still says what went wrong.
# Usage: summarize-test-failures.sh <build dir>
set -u
log="$1/Testing/Temporary/LastTest.log"
failed="$1/Testing/Temporary/LastTestsFailed.log"
[ -f "$log" ] && [ -f "$failed" ] || exit 0
echo "== what the failing tests said"
while IFS=: read -r _ name; do
  [ -n "$name" ] || continue
  echo "-- $name"
  # The test's own section of the log: from its command line to its end mark.
  section=$(awk -v name="$name" '
    !inside { at = index($0, " Test: "); if (at && substr($0, at + 7) == name) inside = 1 }
    inside { print }
    inside && index($0, "\"" name "\" end time:") == 1 { exit }
  ' "$log")
  grep -E -A10 ': Failure$|^\[  FAILED  \]|Timeout|Segmentation|Abort|AddressSanitizer|runtime error' <<<"$section" | head -n 60
  # An executable run whole that crashed or hung: the test it was in.
  awk '
    /^\[ RUN      \] / { running = $0 }
    /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { running = "" }
    END { if (running != "") print "unfinished: " substr(running, 14) }
  ' <<<"$section"
done < "$failed"
