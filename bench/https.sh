#!/usr/bin/env bash
# Sets a download run over HTTPS (quorvexctl run, trusting an authority of its own with
# --ca-certificate) beside curl and wget2 on a loopback nginx, over HTTP/1.1 and HTTP/2:
#   - one 200 MiB file, on one connection and in 8 segments;
#   - 2,000 files of 10 KiB, one after another, and 16 at once;
#   - the same 2,000 over plain HTTP, for what TLS costs.
# usage: bench/https.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"

make_certificate

mkdir -p "$work/root/small"
head -c 209715200 /dev/urandom > "$work/root/200m.bin"
head -c $((2000 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"
h1=$(free_port)
h2=$(free_port)
nginx_servers="server { listen 127.0.0.1:$h1 ssl; listen 127.0.0.1:$h2 ssl http2; root $work/root;
    ssl_certificate $work/server.pem; ssl_certificate_key $work/server.key; }"
start_nginx
until curl -s -o /dev/null --cacert "$work/ca.pem" "https://127.0.0.1:$h1/"; do sleep 0.05; done

ctl_run=("$ctl" run --name url --folder "$work/out" --ca-certificate "$work/ca.pem" --links)
echo "Loopback nginx, $runs runs each, median wall time and largest peak RSS"
for protocol in 1.1 2; do
  port=$h1 curl_version=--http1.1
  [[ $protocol == 2 ]] && port=$h2 curl_version=--http2
  https="https://127.0.0.1:$port"
  echo
  echo "HTTP/$protocol over TLS: one 200 MiB file"
  echo "$https/200m.bin" > "$work/big.txt"
  row "quorvexctl run" "$(measure "${ctl_run[@]}" "$work/big.txt")"
  row "quorvexctl run --segments 8" "$(measure "${ctl_run[@]}" "$work/big.txt" --segments 8)"
  row "curl -o" "$(measure curl -s "$curl_version" --cacert "$work/ca.pem" -o "$work/out/f" "$https/200m.bin")"
  echo "HTTP/$protocol over TLS: 2,000 files of 10 KiB"
  ls "$work/root/small" | sed "s|^|$https/small/|" > "$work/list.txt"
  ls "$work/root/small" | sed "s|.*|url = \"$https/small/&\"\noutput = \"$work/out/&\"|" > "$work/curl.cfg"
  row "quorvexctl run" "$(measure "${ctl_run[@]}" "$work/list.txt")"
  row "quorvexctl run -j 16" "$(measure "${ctl_run[@]}" "$work/list.txt" -j 16 --per-site 16)"
  row "curl -K (all URLs in one config)" "$(measure curl -s "$curl_version" --cacert "$work/ca.pem" -K "$work/curl.cfg")"
  row "curl -Z --parallel-max 16" \
    "$(measure curl -s -Z --parallel-max 16 "$curl_version" --cacert "$work/ca.pem" -K "$work/curl.cfg")"
  if command -v wget2 >/dev/null; then
    row "wget2 -i --max-threads 16" "$(measure wget2 -q --max-threads 16 "--http2=$([[ $protocol == 2 ]] && echo on || echo off)" \
      --ca-certificate "$work/ca.pem" -i "$work/list.txt" -P "$work/out")"
  fi
done
echo
echo "Plain HTTP: 2,000 files of 10 KiB"
ls "$work/root/small" | sed "s|^|$base/small/|" > "$work/list.txt"
row "quorvexctl run" "$(measure "${ctl_run[@]}" "$work/list.txt")"
row "quorvexctl run -j 16" "$(measure "${ctl_run[@]}" "$work/list.txt" -j 16 --per-site 16)"
