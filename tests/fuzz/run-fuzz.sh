#!/bin/sh
# make fuzz: runs every fuzz target for FUZZ_SECONDS (default 60) on its
# committed seeds plus what earlier runs found, then prints the executions of
# each. Usage: run-fuzz.sh BUILD_DIR SOURCE_DIR [TARGET...]
set -eu
build=$1
source=$2
shift 2
seconds=${FUZZ_SECONDS:-60}
targets=${*:-"transfer_fuzz options_fuzz fault_text_fuzz network_port_fuzz"}
summary=""
status=0
for target in $targets; do
  work="$build/fuzz/work-$target"
  log="$build/fuzz/$target.log"
  mkdir -p "$work"
  echo "== $target: $seconds s"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -max_len=4096 \
       -artifact_prefix="$build/fuzz/$target-" -print_final_stats=1 \
       "$work" "$source/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  tail -n 3 "$log"
  summary="$summary$(printf '%-16s %10s executions in %s s, %s' "$target" "${runs:-?}" "$seconds" "$result")
"
done
echo
echo "Executions per target:"
printf '%s' "$summary"
exit $status
