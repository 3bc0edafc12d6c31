#!/usr/bin/env bash
# Checks, under Wine, the mark the two control stand-ins leave when regsvr32 registers them:
# the count of every call, the path of the last one, and one count per registered copy.
#
#   check_controls.sh [CD_PARTS_DIR]
#
# Runs in a fresh Wine prefix of its own and stops only that prefix's wineserver.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
parts="${1:-}"
if [ -z "$parts" ]; then
  build="$root/build/sample-cd-parts-win"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$build" --target cd_parts >/dev/null
  parts="$build/cd-parts"
fi

export WINEPREFIX="$(mktemp -d)/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$(dirname "$WINEPREFIX")"
}
trap cleanup EXIT
timeout 180 wineboot -i >/dev/null 2>&1

drive_c="$WINEPREFIX/drive_c"
system="$drive_c/windows/system32"
mkdir -p "$drive_c/ZEQEXEmf"
cp "$parts/comdlg32.ocx" "$parts/mvzipunz.ocx" "$system/"
cp "$parts/comdlg32.ocx" "$parts/mvzipunz.ocx" "$drive_c/ZEQEXEmf/"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
register() { timeout 60 wine 'C:\windows\system32\regsvr32.exe' /s "$@" || fail "regsvr32 $* exited $?"; }

# The order of the installer when comdlg32.ocx had to be copied: comdlg32.ocx twice in the
# system folder, mvzipunz.ocx once, then both copies of the ZEQEXE folder.
register 'C:\windows\system32\comdlg32.ocx'
register 'C:\windows\system32\comdlg32.ocx'
register 'C:\windows\system32\mvzipunz.ocx'
register 'C:\ZEQEXEmf\comdlg32.ocx'
register 'C:\ZEQEXEmf\mvzipunz.ocx'

# Values as "name|type|data", one a line, from `reg query`.
values() {
  timeout 60 wine reg query "HKLM\\Software\\ZeqSample\\Controls\\$1" | tr -d '\r' |
    sed -n 's/^    \(.*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1|\2|\3/p' | LC_ALL=C sort
}

expected_comdlg32='C:\windows\system32\comdlg32.ocx|REG_DWORD|0x2
C:\ZEQEXEmf\comdlg32.ocx|REG_DWORD|0x1
Count|REG_DWORD|0x3
Path|REG_SZ|C:\ZEQEXEmf\comdlg32.ocx'
expected_mvzipunz='C:\windows\system32\mvzipunz.ocx|REG_DWORD|0x1
C:\ZEQEXEmf\mvzipunz.ocx|REG_DWORD|0x1
Count|REG_DWORD|0x2
Path|REG_SZ|C:\ZEQEXEmf\mvzipunz.ocx'
[ "$(values comdlg32.ocx)" = "$(LC_ALL=C sort <<<"$expected_comdlg32")" ] \
  || fail "comdlg32.ocx left: $(values comdlg32.ocx)"
[ "$(values mvzipunz.ocx)" = "$(LC_ALL=C sort <<<"$expected_mvzipunz")" ] \
  || fail "mvzipunz.ocx left: $(values mvzipunz.ocx)"

# Unregistering forgets that copy's path and keeps the count of registrations.
timeout 60 wine 'C:\windows\system32\regsvr32.exe' /s /u 'C:\ZEQEXEmf\mvzipunz.ocx' \
  || fail "regsvr32 /u exited $?"
expected_after='C:\windows\system32\mvzipunz.ocx|REG_DWORD|0x1
Count|REG_DWORD|0x2
Path|REG_SZ|C:\ZEQEXEmf\mvzipunz.ocx'
[ "$(values mvzipunz.ocx)" = "$(LC_ALL=C sort <<<"$expected_after")" ] \
  || fail "after /u mvzipunz.ocx left: $(values mvzipunz.ocx)"

# The stand-in utility answers with its usage line.
cp "$parts/unzip.exe" "$drive_c/"
grep -q '^usage: unzip' <<<"$(timeout 60 wine 'C:\unzip.exe')" || fail "unzip.exe printed no usage line"

if [ "$failures" -ne 0 ]; then
  echo "control stand-ins check: $failures failure(s)"
  exit 1
fi
echo "control stand-ins check: every registration marked, per copy and in total"
