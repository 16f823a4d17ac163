#!/usr/bin/env bash
# The layers' check on a small source tree of its own (src/): it passes the
# link graph that follows the includes (right_links.txt), and finds every
# fault of wrong_links.txt, one line each, as wrong_links.expected lists them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../tools/check_layers.sh"
failed=0

if ! bash "$check" "$here/src" --links "$here/right_links.txt"; then
  echo "check_layers_test: the right link graph was refused"
  failed=1
fi

output=$(bash "$check" "$here/src" --links "$here/wrong_links.txt")
status=$?
if [ "$status" -ne 1 ]; then
  echo "check_layers_test: the wrong link graph gave exit status $status, not 1"
  failed=1
fi
if ! diff -u "$here/wrong_links.expected" <(printf '%s\n' "$output"); then
  echo "check_layers_test: the wrong link graph's faults differ from wrong_links.expected"
  failed=1
fi
exit "$failed"
