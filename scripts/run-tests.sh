#!/usr/bin/env bash
# Runs ctest in the current folder (a build folder) with the given
# arguments, keeps its console output beside its log (the summary reads each
# failed entry's status there), names the tests that skipped, and after a
# failed run prints what the failing entries said. Exits with ctest's status.
# Usage: run-tests.sh <ctest arguments...>
set -o pipefail
here=$(dirname "$0")
mkdir -p Testing/Temporary
ctest "$@" 2>&1 | tee Testing/Temporary/LastTestConsole.log
status=$?
bash "$here/list-test-skips.sh" .
if [ "$status" -ne 0 ]; then
  bash "$here/summarize-test-failures.sh" .
fi
exit "$status"
