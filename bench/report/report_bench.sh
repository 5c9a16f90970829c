#!/usr/bin/env bash
# The history report over a year of minute rows (3,162,240 rows):
#   - query -> first page shown, one day and one month (report_bench first-page);
#   - PDF export time and peak memory (maximum resident set size, /usr/bin/time)
#     for a day, a week and a month, through `vellmark --history ... --pdf`.
#   bench/report/report_bench.sh [BUILD_DIR [WORK_DIR]]
# A WORK_DIR that already holds the year table is used as it is and kept.
set -euo pipefail
build=$(realpath "${1:-build}")
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/vellmark-report-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

[ -f "$work/statis.mdb" ] || "$build/bench/report/report_bench" make "$work"
cp "$build/app/vellmark" "$work/"
QT_QPA_PLATFORM=offscreen "$build/bench/report/report_bench" first-page "$work"

echo
printf '%-8s %8s %6s %9s %12s\n' range rows pages "time/s" "peak RSS/MB"
export_range() {  # name FROM TO
  local out="$work/$1.pdf"
  local rows
  rows=$("$work/vellmark" --history "$2" "$3" | tail -n +2 | wc -l)
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$work/vellmark" --history "$2" "$3" --pdf "$out" 2>/dev/null
  read -r seconds kb < "$work/time.txt"
  local pages
  pages=$(pdfinfo "$out" | awk '/^Pages:/ {print $2}')
  printf '%-8s %8s %6s %9s %12.1f\n' "$1" "$rows" "$pages" "$seconds" "$(awk -v kb="$kb" 'BEGIN {print kb / 1024}')"
}
export_range hour  "2012-06-15 10" "2012-06-15 10"
export_range day   "2012-06-14 24" "2012-06-15 24"
export_range week  "2012-06-10 24" "2012-06-17 24"
export_range month "2012-05-31 24" "2012-06-30 24"
