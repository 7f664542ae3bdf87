#!/bin/sh
# The Windows programs run on a bare Windows: the C and C++ runtimes are linked
# in, and the only DLLs they import are ones that every Windows has.
# usage: check_dlls.sh OBJDUMP PROGRAM.exe...
set -eu
objdump=$1
shift
# (CRYPT32 and Secur32: the system's certificates and TLS, for the network ports.)
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SETUPAPI|SHELL32|COMCTL32|COMDLG32|WS2_32|CRYPT32|Secur32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$dlls" ] || { echo "$program: no imports found"; status=1; }
  for dll in $dlls; do
    if ! echo "$dll" | grep -Eiq "$allowed"; then
      echo "$program imports $dll, which a bare Windows does not have"
      status=1
    fi
  done
done
exit $status
