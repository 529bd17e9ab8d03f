#!/usr/bin/env bash
# Sets the link analysis (quorvexctl analyse) beside wget --spider and curl -I on a loopback nginx:
#   - 2,000 links of 10 KiB files, one after another: wall time, with keep-alive for the peers and
#     with a new connection per link as the probe makes;
#   - a server that accepts and says nothing, probed with a 5 s time-out: CPU time spent waiting.
# usage: bench/analyse.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
[[ -x $ctl ]] || { echo "missing $ctl: build quorvexctl first" >&2; exit 1; }
source "$root/bench/loopback.sh"

mkdir -p "$work/root/small"
head -c $((2000 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"
start_nginx

echo "Loopback nginx, $runs runs each, median wall time and largest peak RSS"
echo
echo "2,000 links analysed, one after another (nothing downloaded)"
ls "$work/root/small" | sed "s|^|$base/small/|" > "$work/list.txt"
sed 's|.*|url = "&"|' "$work/list.txt" > "$work/curl.cfg"
row "quorvexctl analyse" "$(measure "$ctl" analyse --timeout 50 --links "$work/list.txt")"
row "wget --spider -i" "$(measure wget -q --spider -i "$work/list.txt")"
row "curl -s -I (all URLs in one config)" "$(measure curl -s -I -K "$work/curl.cfg")"
# The probe asks HTTP/1.0 with "Connection: close": a new connection for every link, as these do.
row "wget --spider --no-http-keep-alive" "$(measure wget -q --spider --no-http-keep-alive -i "$work/list.txt")"
row "curl -s -I -H 'Connection: close'" "$(measure curl -s -I -H 'Connection: close' -K "$work/curl.cfg")"
echo

start_silent
echo "http://127.0.0.1:$silent/x.bin" > "$work/silent.txt"
echo "A probe waiting 5 s on a silent server"
row "quorvexctl analyse --timeout 5" "$(cpu "$ctl" analyse --timeout 5 --links "$work/silent.txt")"
