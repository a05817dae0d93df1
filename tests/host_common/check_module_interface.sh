#!/usr/bin/env bash
# Checks what a built plug-in module shows the system that loads it.
#   check_module_interface.sh dll OBJDUMP vis_Quavertix.dll
#     a 32-bit PE whose only export is winampVisGetHeader and which imports
#     from system DLLs only (the compiler's runtime is linked in)
#   check_module_interface.sh so NM vis_Quavertix.so
#     exports winampVisGetHeader and quavertixLinuxExtension, nothing else
set -u
kind=$1 tool=$2 file=$3
status=0
fail() { echo "FAIL: $*"; status=1; }

case $kind in
dll)
  "$tool" -f "$file" | grep -q 'file format pei-i386' || fail "not a 32-bit PE"
  exports=$("$tool" -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && /\]/ {print $NF}')
  [ "$exports" = "winampVisGetHeader" ] || fail "exports: $(echo $exports)"
  allowed=" kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll msvcrt.dll advapi32.dll "
  for dll in $("$tool" -p "$file" | awk '/DLL Name:/ {print tolower($3)}'); do
    case $allowed in *" $dll "*) ;; *) fail "imports from $dll" ;; esac
  done
  ;;
so)
  exports=$("$tool" -D --defined-only "$file" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "quavertixLinuxExtension winampVisGetHeader " ] || fail "exports: $exports"
  ;;
*)
  fail "unknown kind $kind"
  ;;
esac
[ $status -eq 0 ] && echo "ok: $file"
exit $status
