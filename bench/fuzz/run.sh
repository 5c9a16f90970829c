#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) into BUILD_DIR and runs each
# one after the other for SECONDS, starting from the seeds make_fuzz_seeds
# writes plus the corpus earlier runs grew. Prints executions and coverage
# per target; exits non-zero when any target found a crash, leak, UB report
# or broken property (the input is kept under BUILD_DIR/fuzz-artifacts).
#   bench/fuzz/run.sh SECONDS [BUILD_DIR]      (BUILD_DIR defaults to build-fuzz)
# FUZZ_TARGETS="a b" runs only those targets.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

seconds=${1:?usage: bench/fuzz/run.sh SECONDS [BUILD_DIR]}
build=${2:-build-fuzz}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "SECONDS must be a whole number above 0" >&2; exit 2; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -G Ninja -S . -B "$build" -DVELLMARK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
all=(link_classify_fuzz replay_fuzz netlink_diag_fuzz proc_tcp_line_fuzz jet_dialect_fuzz
     connection_string_fuzz)
read -r -a targets <<<"${FUZZ_TARGETS:-${all[*]}}"
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "no fuzz target '$t'; there are: ${all[*]}" >&2; exit 2; }
done
mkdir -p "$build"
if ! cmake --build "$build" -j 2 --target make_fuzz_seeds "${targets[@]}" >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log" >&2
  exit 1
fi

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/fuzz/make_fuzz_seeds" "$seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
printf '%-24s %12s %8s %8s %s\n' target executions cov ft result
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  result=ok
  # One target at a time: the machine's cores are shared.
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" "$seeds/$t" >"$log" 2>&1; then
    result="FAILED (see $log, input in $artifacts)"
    failed+=("$t")
    grep -E 'ERROR|SUMMARY|property broken|runtime error' "$log" | head -5 >&2 || true
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  status=$(grep -E '^#[0-9]+.*cov: [0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  printf '%-24s %12s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
