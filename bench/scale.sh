#!/usr/bin/env bash
# How a run grows with its list, on a loopback nginx: 1,000, 10,000 and 100,000 links (SIZES), once
# answering 404 and once 1 KiB files, each by quorvexctl run at -j 1 and -j 32 beside curl -Z
# --parallel-max 32 and wget2 --max-threads 32, each once, printing wall seconds, CPU seconds and
# peak RSS. Then the window's run of 10,000 files at "同时下载数" 16 (window_bench, under xvfb-run
# where there is one, else offscreen) beside quorvexctl run -j 16 on the same list.
# Goals: at -j 32, 100,000 links take at most 11 times what 10,000 take; the window's run stays
# within 2 times quorvexctl's.
# A peer that is not installed is skipped with a note (apt-get install wget2).
# usage: bench/scale.sh [BUILD_DIR]   (default: build; needs quorvexctl and window_bench built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
window_bench=${1:-$root/build}/bench/window_bench
source "$root/bench/loopback.sh"
needs "$ctl" "$window_bench"
sizes=(${SIZES:-1000 10000 100000})
largest=$(printf '%s\n' "${sizes[@]}" 10000 | sort -n | tail -1)

# Files of 1 KiB as many as the largest list needs, each a link to one of a few (a file takes no
# more than 65,000 names).
mkdir -p "$work/root/f"
/usr/bin/python3 - "$work/root/f" "$largest" <<'PY'
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(1, n + 1):
    path = os.path.join(folder, "%d.bin" % i)
    if (i - 1) % 60000 == 0:
        first = path
        with open(first, "wb") as f:
            f.write(os.urandom(1024))
    else:
        os.link(first, path)
PY
start_nginx

# The lists of n links under path: quorvexctl's and wget2's (one URL a line), curl's config.
lists() {
  local n=$1 path=$2
  seq 1 "$n" | sed "s|.*|$base/$path/&.bin|" > "$work/list.txt"
  seq 1 "$n" | sed "s|.*|url = \"$base/$path/&.bin\"\noutput = \"$work/out/&.bin\"|" > "$work/curl.cfg"
}

declare -A wall
# Prints one row and keeps its wall seconds under key.
timed() {
  local key=$1 label=$2 line
  shift 2
  line=$(costs "$@")
  wall[$key]=$(awk '{ print $1 }' <<<"$line")
  row "$label" "$line"
}

echo "Loopback nginx, each command once: wall seconds, CPU seconds, peak RSS"
for kind in 404 1k; do
  path=f
  [[ $kind == 404 ]] && path=none
  for n in "${sizes[@]}"; do
    echo
    echo "$n links, $([[ $kind == 404 ]] && echo "each answering 404" || echo "files of 1 KiB")"
    lists "$n" "$path"
    for j in 1 32; do
      timed "$kind-$n-$j" "quorvexctl run -j $j" "$ctl" run --name url --folder "$work/out" -j "$j" --links "$work/list.txt"
    done
    row "curl -Z --parallel-max 32" "$(costs curl -s -f -Z --parallel-max 32 -K "$work/curl.cfg")"
    if command -v wget2 >/dev/null; then
      row "wget2 --max-threads 32" "$(costs wget2 -q --max-threads 32 -i "$work/list.txt" -P "$work/out")"
    else
      row "wget2" "not installed: skipped"
    fi
  done
done

echo
for kind in 404 1k; do
  a=${wall[$kind-100000-32]:-} b=${wall[$kind-10000-32]:-}
  [[ -n $a && -n $b ]] && row "$kind: 100,000 / 10,000 at -j 32" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%8.2f x  (goal: at most 11)", a / b }')"
done

echo
echo "10,000 files of 1 KiB, 16 at once"
lists 10000 f
timed ctl16 "quorvexctl run -j 16" "$ctl" run --name url --folder "$work/out" -j 16 --links "$work/list.txt"
display=(env QT_QPA_PLATFORM=offscreen)
command -v xvfb-run >/dev/null && display=(xvfb-run -a)
window=$(QUORVEX_BENCH_BASE=$base QUORVEX_BENCH_ITEMS=10000 "${display[@]}" "$window_bench" \
  --benchmark_filter=BM_WindowRun --benchmark_format=csv 2>/dev/null | grep BM_WindowRun || true)
# name,iterations,real_time,cpu_time,time_unit,...,cpu_s
window_s=$(awk -F, '{ printf "%.2f", $3 / 1000 }' <<<"$window")
window_cpu=$(awk -F, '{ printf "%.2f", $NF }' <<<"$window")
if [[ -n $window ]]; then
  row "the window, 16 at once" "$(printf '%8.2f s wall  %7.2f s CPU' "$window_s" "$window_cpu")"
  row "window / quorvexctl" "$(awk -v a="$window_s" -v b="${wall[ctl16]}" 'BEGIN { printf "%8.2f x  (goal: at most 2)", a / b }')"
else
  row "the window, 16 at once" "did not run"
fi
