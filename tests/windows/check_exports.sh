#!/usr/bin/env bash
# A DLL's export table (objdump -p) against its list in symbols/: the same names, no more, no
# fewer.   check_exports.sh <objdump> <dll> <symbols/lib<name>.txt>
set -euo pipefail
objdump=$1 dll=$2 list=$3
exported=$("$objdump" -p "$dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
expected=$(sed 's/#.*//' "$list" | tr -d ' \t' | sed '/^$/d' | sort)
if [ -z "$exported" ]; then
  echo "no export table in $dll" >&2
  exit 1
fi
if [ "$exported" != "$expected" ]; then
  echo "exports of $(basename "$dll") differ from $(basename "$list") (< exported, > listed):"
  diff <(echo "$exported") <(echo "$expected") || true
  exit 1
fi
echo "$(basename "$dll"): $(echo "$exported" | wc -l) exports, exactly $(basename "$list")"
