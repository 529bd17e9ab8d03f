#!/usr/bin/env bash
# How a run grows with its list, on a loopback nginx: 1,000, 10,000 and 100,000 links (SIZES).
#   - links answering 404, by quorvexctl run at -j 1 and -j 32 beside curl -Z --parallel-max 32 and
#     wget2 --max-threads 32;
#   - files of 1 KiB over HTTP, HTTPS (HTTP/1.1) and HTTP/2 (PROTOCOLS) at -j 1, -j 16 and -j 32 (JOBS),
#     beside curl (-K one at a time, -Z --parallel-max N), wget2 --max-threads N and aria2c -j N;
# each command once, printing wall seconds, CPU seconds, peak RSS, the connections nginx accepted and
# of those the ones that resumed a TLS session. Then the window's run of 10,000 files at "同时下载数" 16
# (window_bench, under xvfb-run where there is one, else offscreen) beside quorvexctl run -j 16.
# Goals: at -j 32, 100,000 404s take at most 11 times what 10,000 take; -j 16 and -j 32 within 1.3x
# curl -Z, one at a time within 1.2x curl -K; the window's run within 2 times quorvexctl's.
# A peer that is not installed is skipped with a note (apt-get install wget2 aria2); aria2c runs up to
# ARIA2_MOST files (1,000), HTTP/2 without it (it speaks none).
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
make_certificate
plain=$(free_port)
h1=$(free_port)
h2=$(free_port)
# A server of its own that logs each request's connection and whether it resumed a TLS session.
nginx_servers="log_format conns '\$connection \$ssl_session_reused';
    server { listen 127.0.0.1:$plain; listen 127.0.0.1:$h1 ssl; listen 127.0.0.1:$h2 ssl http2; root $work/root;
    ssl_certificate $work/server.pem; ssl_certificate_key $work/server.key; ssl_session_cache shared:tls:10m;
    access_log $work/conn.log conns; }"
start_nginx
until curl -s -o /dev/null --cacert "$work/ca.pem" "https://127.0.0.1:$h1/"; do sleep 0.05; done

# The lists of n links under address/path: quorvexctl's, wget2's and aria2c's (one URL a line), curl's config.
lists() {
  local n=$1 path=$2 address=${3:-$base}
  seq 1 "$n" | sed "s|.*|$address/$path/&.bin|" > "$work/list.txt"
  seq 1 "$n" | sed "s|.*|url = \"$address/$path/&.bin\"\noutput = \"$work/out/&.bin\"|" > "$work/curl.cfg"
}

# Like costs, then the connections nginx accepted for the command and those that resumed a TLS session.
served() {
  local line
  : > "$work/conn.log"
  line=$(costs "$@")
  # nginx writes its line once the answer is out; the client may be gone first.
  sleep 0.2
  awk -v line="$line" '{ seen[$1] = 1; if ($2 == "r") resumed[$1] = 1 }
    END { printf "%s  %6d conn  %6d resumed", line, length(seen), length(resumed) }' "$work/conn.log"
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
for n in "${sizes[@]}"; do
  echo
  echo "$n links, each answering 404"
  lists "$n" none
  for j in 1 32; do
    timed "404-$n-$j" "quorvexctl run -j $j" "$ctl" run --name url --folder "$work/out" -j "$j" --links "$work/list.txt"
  done
  row "curl -Z --parallel-max 32" "$(costs curl -s -f -Z --parallel-max 32 -K "$work/curl.cfg")"
  if command -v wget2 >/dev/null; then
    row "wget2 --max-threads 32" "$(costs wget2 -q --max-threads 32 -i "$work/list.txt" -P "$work/out")"
  else
    row "wget2" "not installed: skipped"
  fi
done

echo
echo "Files of 1 KiB: wall, CPU, peak RSS, connections accepted, TLS sessions resumed"
for protocol in ${PROTOCOLS:-http https http2}; do
  address="http://127.0.0.1:$plain" curl_version=() wget_version=() trust=() ctl_trust=() aria_trust=()
  case $protocol in
    https) address="https://127.0.0.1:$h1" curl_version=(--http1.1) wget_version=(--http2=off) ;;
    http2) address="https://127.0.0.1:$h2" curl_version=(--http2) wget_version=(--http2=on) ;;
  esac
  if [[ $protocol != http ]]; then
    trust=(--cacert "$work/ca.pem") ctl_trust=(--ca-certificate "$work/ca.pem")
    aria_trust=(--ca-certificate="$work/ca.pem")
    wget_version+=(--ca-certificate="$work/ca.pem")
  fi
  for n in "${sizes[@]}"; do
    echo
    echo "$n files of 1 KiB over $protocol"
    lists "$n" f "$address"
    for j in ${JOBS:-1 16 32}; do
      line=$(served "$ctl" run --name url --folder "$work/out" "${ctl_trust[@]}" -j "$j" --links "$work/list.txt")
      wall[$protocol-$n-$j]=$(awk '{ print $1 }' <<<"$line")
      row "quorvexctl run -j $j" "$line"
      if [[ $j == 1 ]]; then
        row "curl -K" "$(served curl -s -f "${curl_version[@]}" "${trust[@]}" -K "$work/curl.cfg")"
      else
        row "curl -Z --parallel-max $j" \
          "$(served curl -s -f -Z --parallel-max "$j" "${curl_version[@]}" "${trust[@]}" -K "$work/curl.cfg")"
      fi
      if command -v wget2 >/dev/null; then
        row "wget2 --max-threads $j" \
          "$(served wget2 -q --max-threads "$j" "${wget_version[@]}" -i "$work/list.txt" -P "$work/out")"
      fi
      # aria2c takes about 16 ms a file on its own: past ARIA2_MOST files it would hold the bench up.
      if command -v aria2c >/dev/null && [[ $protocol != http2 ]] && (( n <= ${ARIA2_MOST:-1000} )); then
        row "aria2c -j $j" "$(served aria2c -q -j "$j" "${aria_trust[@]}" --allow-overwrite=true \
          --auto-file-renaming=false -i "$work/list.txt" -d "$work/out")"
      fi
    done
  done
done

echo
for kind in 404 http https http2; do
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
