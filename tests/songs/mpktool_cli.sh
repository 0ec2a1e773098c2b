#!/bin/sh
# mpktool's command line: help goes to standard output with status 0, a
# command line that cannot run is refused with status 2 before any file is
# touched. Usage: mpktool_cli.sh MPKTOOL PACKAGE
tool=$1 package=$2
failed=0
# status | arguments | text expected on standard output or error
while IFS='|' read -r want args text; do
  [ -z "$want" ] && continue
  # shellcheck disable=SC2086
  out=$("$tool" $args 2>&1)
  got=$?
  if [ "$got" -ne "$want" ] || ! printf '%s' "$out" | grep -qF -- "$text"; then
    echo "FAIL: mpktool $args: status $got (want $want), output:"; printf '%s\n' "$out"
    failed=1
  fi
done <<CASES
0|--help|mpktool split FILE.mpk OUTDIR
0|-h|usage: mpktool COMMAND ARGS...
0|--version|mpktool
0|info --help|usage: mpktool info FILE
0|lyrics x --at 5 --help|usage: mpktool lyrics FILE --at
2||usage: mpktool COMMAND ARGS...
2|--bogus|unknown option '--bogus'
2|nosuch|unknown command 'nosuch'
2|info --bogus $package|mpktool info: unknown option '--bogus'
2|gas -x $package|mpktool gas: unknown option '-x'
2|info|usage: mpktool info FILE
2|split $package|usage: mpktool split FILE.mpk OUTDIR
2|gas $package --save11|usage: mpktool gas
0|info $package|lyrics length:
CASES
exit $failed
