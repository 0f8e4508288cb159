#!/bin/sh
# A test prefix's shell folders are folders of its own, none a link out of
# it: check-shell-folders.sh PREFIX (made by a first program where there is none).
here=$(dirname "$0")
prefix=$1
. "$here/shell-folders.sh"
"$here/run-under-wine.sh" "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1 || { echo "FAILED: Wine did not run"; exit 1; }
out=$(links_out "$prefix")
[ -z "$out" ] || { echo "FAILED: shell folders that lead out of the prefix:"; echo "$out"; exit 1; }
for user in "$prefix"/drive_c/users/*/; do
  [ "$(basename "$user")" = Public ] && continue
  [ -d "$user/Desktop" ] && [ ! -L "$user/Desktop" ] || { echo "FAILED: no Desktop folder of its own in $user"; exit 1; }
  echo "PASSED: the shell folders of $user are the prefix's own"
done
