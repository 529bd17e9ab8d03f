#!/usr/bin/env bash
# The webpage method beside the download method on the same local pages, as whole quorvexctl runs
# against a loopback nginx: one page, and 50 pages in one run. Wall time (median) and peak memory.
# usage: bench/page.sh [BUILD_DIR]   (default: build; needs quorvexctl and quorvexctl-page built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
[[ -x $ctl && -x ${ctl}-page ]] || { echo "missing $ctl or ${ctl}-page: build them first" >&2; exit 1; }
runs=${RUNS:-5}

work=$(mktemp -d /tmp/quorvex-bench-XXXXXX)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
# The browser's sandbox cannot start as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Pages of about 20 KB with a script that adds to the document, as pages that need the method do.
mkdir -p "$work/root" "$work/out" "$work/temp"
for i in $(seq 1 50); do
  {
    echo "<html><head><title>Page $i</title></head><body>"
    for _ in $(seq 1 200); do echo "<p>第 $i 页的一行文字，用来凑够页面的大小。 line of text</p>"; done
    echo "<script>document.body.appendChild(document.createElement('p')).textContent = 'added';</script>"
    echo "</body></html>"
  } > "$work/root/p$i.htm"
done

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user=""; [[ $(id -u) -eq 0 ]] && user="user root;"
cat > "$work/nginx.conf" <<CONF
$user
worker_processes 1;
error_log $work/error.log warn;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    types { text/html htm; }
    server { listen 127.0.0.1:$port; root $work/root; }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
pids+=($!)
until curl -s -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.05; done

echo "http://127.0.0.1:$port/p1.htm	one	htm" > "$work/one.txt"
for i in $(seq 1 50); do echo "http://127.0.0.1:$port/p$i.htm	page$i	htm"; done > "$work/fifty.txt"

# Median wall seconds and the largest peak RSS (MiB) of RUNS runs; the run must save every page.
measure() {
  local walls=() peak=0 line
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
      { echo "run failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
    line=$(tail -1 "$work/time.txt")
    walls+=("${line% *}")
    (( ${line#* } > peak )) && peak=${line#* }
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  awk -v w="$median" -v m="$peak" 'BEGIN { printf "%8.2f s  %7.1f MiB", w, m / 1024 }'
}

row() { printf '  %-34s %s\n' "$1" "$2"; }
echo "quorvexctl run, median of $runs runs: wall time, peak memory"
for list in one fifty; do
  row "$list page(s), download method" "$(measure "$ctl" run --links "$work/$list.txt" --folder "$work/out")"
  row "$list page(s), webpage method" "$(measure "$ctl" run --method page --links "$work/$list.txt" --folder "$work/out")"
done
