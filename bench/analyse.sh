#!/usr/bin/env bash
# Sets the link analysis (quorvexctl analyse) beside wget --spider and curl -I on a loopback nginx:
#   - 2,000 links of 10 KiB files, one after another: quorvexctl analyse, as a user runs it (the
#     time-out from the settings), and wget --spider -i taking turns, wall and CPU time of each;
#   - the same links: wall time, with keep-alive for the peers and with a new connection per link
#     as the probe makes;
#   - a server that accepts and says nothing, probed with a 5 s time-out: CPU time spent waiting.
# usage: bench/analyse.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"

mkdir -p "$work/root/small"
head -c $((2000 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"
start_nginx

# Runs two commands in turn, RUNS times each, so that both see the same machine; prints the median
# wall and CPU seconds of each and the median of the wall ratios pair by pair.
side_by_side() {
  local a=$1 b=$2 line wa=() ca=() wb=() cb=() ratios=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" bash -c "exec $a" >/dev/null 2>&1 || true
    line=$(tail -1 "$work/time.txt"); wa+=("${line%% *}"); ca+=("$(awk '{ print $2 + $3 }' <<<"$line")")
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" bash -c "exec $b" >/dev/null 2>&1 || true
    line=$(tail -1 "$work/time.txt"); wb+=("${line%% *}"); cb+=("$(awk '{ print $2 + $3 }' <<<"$line")")
    ratios+=("$(awk -v x="${wa[-1]}" -v y="${wb[-1]}" 'BEGIN { print (y > 0 ? x / y : 0) }')")
  done
  median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
  row "quorvexctl analyse" "$(printf '%8.2f s wall  %5.2f s CPU' "$(median "${wa[@]}")" "$(median "${ca[@]}")")"
  row "wget --spider -i" "$(printf '%8.2f s wall  %5.2f s CPU' "$(median "${wb[@]}")" "$(median "${cb[@]}")")"
  row "wall time, quorvexctl / wget" "$(printf '%8.2f' "$(median "${ratios[@]}")")"
}

echo "Loopback nginx, $runs runs each"
echo
ls "$work/root/small" | sed "s|^|$base/small/|" > "$work/list.txt"
echo "2,000 links analysed, one after another (nothing downloaded), the two taking turns; medians"
side_by_side "'$ctl' analyse --links '$work/list.txt'" "wget -q --spider -i '$work/list.txt'"
echo
echo "The same links, each command run $runs times in a row; median wall time and largest peak RSS"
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
