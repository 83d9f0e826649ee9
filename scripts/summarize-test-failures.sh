#!/usr/bin/env bash
# Prints, after a failed test run, what each failing entry said, so that the
# end of a long log still says what went wrong: the assertion lines of its
# failing tests, the skips that failed it, the test it was in when it
# crashed or hung, or that all its tests finished and the process failed
# after them (a crash at exit), with ctest's status.
# Usage: summarize-test-failures.sh <build dir>
# ctest's own console output, where make test keeps it, gives each entry's
# status (Failed, SEGFAULT, Subprocess aborted, Timeout, ...); its log has
# only "Test Failed.".
set -u
log="$1/Testing/Temporary/LastTest.log"
failed="$1/Testing/Temporary/LastTestsFailed.log"
console="$1/Testing/Temporary/LastTestConsole.log"
[ -f "$log" ] && [ -f "$failed" ] || exit 0
echo "== what the failing tests said"
while IFS=: read -r _ name; do
  [ -n "$name" ] || continue
  status=""
  if [ -f "$console" ]; then
    # "  12 - name (SEGFAULT)" in the list of failed tests.
    status=$(awk -v name="$name" '
      { at = index($0, " - " name " (") }
      at { rest = substr($0, at + length(name) + 5); sub(/\)[^)]*$/, "", rest); print rest; exit }
    ' "$console")
  fi
  echo "-- $name${status:+ ($status)}"
  # The entry's own section of the log: from its command line to its end mark.
  section=$(awk -v name="$name" '
    !inside { at = index($0, " Test: "); if (at && substr($0, at + 7) == name) inside = 1 }
    inside { print }
    inside && index($0, "\"" name "\" end time:") == 1 { exit }
  ' "$log")
  grep -E -A10 ': Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error' <<<"$section" | head -n 60
  grep -E '^skip not allowed: ' <<<"$section"
  # The test it was in when it crashed or hung, or, when every test it
  # started finished and none failed, that the process failed after them.
  awk -v status="$status" '
    /^\[ RUN      \] / { running = $0 }
    /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { running = "" }
    /^\[  FAILED  \] / { failures = 1 }
    /^skip not allowed: / { failures = 1 }
    /^\[==========\] .* ran\./ { finished = 1 }
    END {
      if (running != "") print "unfinished: " substr(running, 14)
      else if (finished && !failures)
        print "all tests finished; the process failed after them" (status != "" ? " (" status ")" : "")
    }
  ' <<<"$section"
done < "$failed"
