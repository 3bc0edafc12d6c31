#!/usr/bin/env bash
# Checks the sample CD generator: two generations are byte-identical (files and their times),
# the tree holds what the installer reads, every archive extracts cleanly, and --damage and
# --minimal do what they say.
#
#   check_deterministic.sh [CD_PARTS_DIR]
#
# Without CD_PARTS_DIR the stand-ins are built from tools/win32 into build/sample-cd-parts-win.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
generator="$here/make_sample_cd.py"

parts="${1:-}"
if [ -z "$parts" ]; then
  build="$root/build/sample-cd-parts-win"
  cmake -S "$root/tools/win32" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$build" --target cd_parts >/dev/null
  parts="$build/cd-parts"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The installer's choice tables, printed by the program the native build prints them with.
c++ -std=c++20 -I "$root/src" "$root/tools/tables/print_tables.cpp" -o "$work/print_tables"
"$work/print_tables" >"$work/choice_tables.json"
export ZEQ_CHOICE_TABLES="$work/choice_tables.json"

# Any file stands in for setup.exe; the CD only carries it.
printf 'MZ sample setup\n' >"$work/setup.exe"

generate() { python3 "$generator" --setup "$work/setup.exe" --parts "$parts" "$@" >/dev/null; }
listing() { (cd "$1" && find . -printf '%y %m %TY-%Tm-%Td %TH:%TM %s %p\n' | LC_ALL=C sort); }

# 1. Byte for byte the same on every run, also over an earlier CD.
generate --out "$work/one"
generate --out "$work/two"
generate --out "$work/two"
diff -r "$work/one" "$work/two" >/dev/null || fail "two generations differ in content"
[ "$(listing "$work/one")" = "$(listing "$work/two")" ] || fail "two generations differ in names, modes or times"

cd_root="$work/one"

# 2. The paths the installer reads, as the CD table and the panels name them.
expected_bitmaps=(
  "CD_ACTU.bmp 160 40" "CD_RM.bmp 214 25" "CD_POR.bmp 124 25" "PEQVER2.bmp 34 34"
  "PEQSAI3.bmp 34 34" "PEQOK.bmp 34 34" "PEQCAN.bmp 34 34" "CD_LOGO.bmp 680 134"
  "CD_INST.bmp 160 40" "CDOPC_PO.bmp 160 40" "CDOPC_AP.bmp 160 40" "CDOPC_RU.bmp 160 40"
  "CD_SAIR.bmp 76 45" "CD_LOCA.bmp 245 25" "CD_ANG.bmp 124 25" "CD_MOC.bmp 124 25"
  "CD_GUI.bmp 124 25" "CD_VR64X.bmp 130 30" "CD_LING.bmp 245 25" "CD_MF.bmp 214 25"
)
for entry in "${expected_bitmaps[@]}"; do
  read -r name width height <<<"$entry"
  file="$cd_root/autorun/bin/$name"
  if [ ! -f "$file" ]; then fail "missing autorun/bin/$name"; continue; fi
  # 24-bit Windows bitmap of exactly the field's size.
  read -r magic w h bits <<<"$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(30)
print(data[:2].decode("latin-1"), *struct.unpack_from("<iixxH", data, 18))' "$file")"
  [ "$magic $w $h $bits" = "BM $width $height 24" ] \
    || fail "$name is $magic ${w}x$h at $bits bits, its field is ${width}x$height at 24"
done

for path in autorun/bin/setup.exe autorun/bin/zeqsp2.cfg autorun/bin/zeqhjx.cfg \
            autorun/bin/comdlg32.ocx autorun/bin/mvzipunz.ocx autorun/bin/msvbvm50.dll \
            runtimes/zeqexemf.ex@ runtimes/zeqexemf.co@ runtimes/zeqexerm.co@ utils/unzip.exe; do
  [ -f "$cd_root/$path" ] || fail "missing $path"
done
cmp -s "$cd_root/autorun/bin/setup.exe" "$work/setup.exe" || fail "setup.exe is not the one given"
cmp -s "$cd_root/utils/unzip.exe" "$parts/unzip.exe" || fail "utils/unzip.exe is not the stand-in"
[ ! -e "$cd_root/runtimes/zeqexerm.ex@" ] || fail "the rm runtime has no .ex@ archive"

# The runtime archives fill the runtime folder with the toolkit's three libraries.
for runtime in mf rm; do
  names="$(unzip -Z1 "$cd_root/runtimes/zeqexe$runtime.co@")"
  for library in SP2IMA32.DLL SP2TVW32.DLL SP2OCX32.DLL; do
    grep -qx "zeqexe$runtime/$library" <<<"$names" || fail "zeqexe$runtime.co@ lacks zeqexe$runtime/$library"
  done
done

# Edition folders: the eight point-of-sale archives in extraction order, e.g. for Moçambique
# with mf: pos640_1.in@ zeq640_2.in@ zeq640_3.in@ emp06402.in@ pos06402.i1@ fac06402.i1@
# fac06402.i2@ fac06402.i3@; the application's first archive; "ZEQROT.TXT" and the documents.
editions="$(python3 -c '
import sys; sys.path.insert(0, sys.argv[1]); import choice_tables
print(" ".join(f"{c.folder}:{c.digit}" for c in choice_tables.load().countries))' "$here")"
runtimes="$(python3 -c '
import sys; sys.path.insert(0, sys.argv[1]); import choice_tables
print(" ".join(f"{r.code}:{r.archive_type}:{r.archive_type[0]}" for r in choice_tables.load().runtimes))' "$here")"
for edition in $editions; do
  country="${edition%:*}" digit="${edition#*:}"
  for runtime in $runtimes; do
    IFS=: read -r code type letter <<<"$runtime"
    folder="$cd_root/$country/$code/640"
    for name in "pos640_1.$type" "zeq640_1.$type" "zeq640_2.$type" "zeq640_3.$type" \
                "emp0640$digit.$type" "pos0640$digit.${letter}1@" "fac0640$digit.${letter}1@" \
                "fac0640$digit.${letter}2@" "fac0640$digit.${letter}3@"; do
      archive="$folder/$name"
      if [ ! -f "$archive" ]; then fail "missing $country/$code/640/$name"; continue; fi
      unzip -tq "$archive" >/dev/null || fail "$country/$code/640/$name does not extract cleanly"
      grep -qx "programas/$name.txt" <<<"$(unzip -Z1 "$archive")" || fail "$name lacks programas/$name.txt"
    done
    for name in ZEQROT.TXT "pos0640$digit.doc" zeq640.doc "emp0640$digit.doc"; do
      [ -f "$folder/$name" ] || fail "missing $country/$code/640/$name"
    done
  done
done

# The configuration batch files write the marker, with CRLF line ends.
for pair in pos640_1.in@:rodez.bat zeq640_1.in@:zeq.bat; do
  archive="${pair%:*}" batch="${pair#*:}"
  text="$(unzip -p "$cd_root/portugal/mf/640/$archive" "$batch")"
  grep -q 'zeqmark.txt echo cobdir=%cobdir%' <<<"$text" || fail "$batch writes no cobdir line"
  grep -q 'zeqmark.txt echo folder=%CD%' <<<"$text" || fail "$batch writes no folder line"
  [ "$(tr -cd '\n' <<<"$text" | wc -c)" = "$(tr -cd '\r' <<<"$text" | wc -c)" ] \
    || fail "$batch has line ends other than CRLF"
done

# An entry name with a Windows-1252 letter, stored with the UTF-8 flag (bit 11).
python3 - "$cd_root/portugal/mf/640/zeq640_2.in@" <<'EOF' || fail "no UTF-8 flagged Instalação.txt in zeq640_2.in@"
import sys, zipfile
infos = {info.filename: info for info in zipfile.ZipFile(sys.argv[1]).infolist()}
sys.exit(0 if "Instalação.txt" in infos and infos["Instalação.txt"].flag_bits & 0x800 else 1)
EOF

# 3. --damage breaks exactly the archive named (Windows spelling accepted), the same way each time.
generate --out "$work/damaged" --damage 'portugal\mf\640\zeq640_2.in@'
generate --out "$work/damaged2" --damage portugal/mf/640/zeq640_2.in@
diff -r "$work/damaged" "$work/damaged2" >/dev/null || fail "--damage is not deterministic"
if unzip -tq "$work/damaged/portugal/mf/640/zeq640_2.in@" >/dev/null 2>&1; then
  fail "the damaged archive still extracts cleanly"
fi
changed="$( (diff -rq "$work/one" "$work/damaged" || true) | wc -l)"
[ "$changed" = 1 ] || fail "--damage changed $changed files, not one"
if python3 "$generator" --setup "$work/setup.exe" --parts "$parts" --out "$work/nothing" \
     --damage portugal/mf/640/absent.in@ >/dev/null 2>&1; then
  fail "--damage of a missing archive was accepted"
fi

# 4. --minimal: just what passes the CD check.
python3 "$generator" --setup "$work/setup.exe" --out "$work/minimal" --minimal >/dev/null
[ "$(cd "$work/minimal" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = \
  "./autorun/bin/setup.exe ./autorun/bin/zeqhjx.cfg ./autorun/bin/zeqsp2.cfg " ] \
  || fail "--minimal holds other files"

# 5. A folder that holds no sample CD is never removed.
mkdir -p "$work/precious" && echo keep >"$work/precious/file.txt"
if generate --out "$work/precious" 2>/dev/null; then fail "generated over a folder that held no CD"; fi
[ -f "$work/precious/file.txt" ] || fail "a folder that held no CD was removed"

if [ "$failures" -ne 0 ]; then
  echo "sample CD check: $failures failure(s)"
  exit 1
fi
echo "sample CD check: deterministic, complete, --damage and --minimal as expected"
