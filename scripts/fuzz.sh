#!/usr/bin/env bash
# Runs each fuzz target (all, or those named) for SECONDS on its seed corpus and prints one line
# per target: executions, seconds, outcome. What a run discovers goes to a scratch corpus under
# build/fuzz/corpus, so fuzz/corpus stays the small committed seed set; a crashing input is kept
# in build/fuzz/artifacts/<target>/ and the full output in build/fuzz/logs/<target>.log.
# Exits 1 when any target crashed, leaked or broke a sanitizer check.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
out=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

dictionary() {
  case "$1" in
    crmkit_login_answer | crmkit_salesforce_error) echo fuzz/dictionaries/xml.dict ;;
    rmmapi_* | crmkit_query_page) echo fuzz/dictionaries/json.dict ;;
  esac
}

failed=0
printf '%-26s %12s %8s  %s\n' target executions seconds outcome
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/artifacts/$target" "$out/logs"
  log="$out/logs/$target.log"
  flags=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1
         -artifact_prefix="$out/artifacts/$target/")
  dict=$(dictionary "$target")
  [ -n "$dict" ] && flags+=(-dict="$dict")
  start=$(date +%s)
  if "$out/fuzz/fuzz_$target" "${flags[@]}" "$out/corpus/$target" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    outcome=ok
  else
    outcome="FOUND A FAULT: $(grep -m1 -E 'ERROR|SUMMARY|property broken|deadly signal' "$log" || true)"
    failed=1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-26s %12s %8s  %s\n' "$target" "${executions:-?}" "$(($(date +%s) - start))" "$outcome"
done
exit $failed
