#!/usr/bin/env bash
# The players of a PostgreSQL database of schema version 1, stored under the
# old keys, re-keyed when the server opens it (test_server's NamesPostgres
# tests, on a PostgreSQL 15 cluster of their own).
#
#   postgres_names.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
work=$(mktemp -d)
trap 'StopPostgres; rm -rf "$work"' EXIT
StartPostgres "$work"
"$build/tests/test_server" --gtest_filter='NamesPostgres.*' | tee "$work/test.log"
grep -q '^\[  PASSED  \] 1 test' "$work/test.log" || { echo "FAIL: the test did not run"; exit 1; }
! grep -q SKIPPED "$work/test.log" || { echo "FAIL: the test was skipped"; exit 1; }
echo "postgres_names: the stored players re-keyed on PostgreSQL"
