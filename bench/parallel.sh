#!/usr/bin/env bash
# Sets runs with many items at once (quorvexctl run -j and --segments, with the default cap per site)
# beside wget2, curl -Z, aria2c and axel, on loopback, side by side in one run:
#   - 500 files of 10 KiB from a server that answers each request after 20 ms, and -j 16 over curl -Z
#     paired (goal: at most 1.05);
#   - 2,000 files of 10 KiB from nginx, one at a time, beside curl -K;
#   - peak resident memory at -j 32 over the 500 items;
#   - one large file (BIG_MIB, default 256) from nginx capped at 8 MiB/s per connection, --segments 8
#     over axel -n 8 paired (goal: at most 1.05), and uncapped;
#     uncapped, --segments 8 over --segments 1 also as the median of PAIRS (default 9) paired runs.
# A peer that is not installed is skipped with a note (apt-get install wget2 aria2 axel).
# usage: bench/parallel.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"
big_mib=${BIG_MIB:-256}

have() { command -v "$1" >/dev/null || { row "$1" "not installed: skipped"; return 1; }; }

mkdir -p "$work/root/small" "$work/root/capped"
head -c $((2000 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"
head -c $((big_mib * 1048576)) /dev/urandom > "$work/root/big.bin"
ln "$work/root/big.bin" "$work/root/capped/big.bin"
# The cap per connection of a mirror: one more location in the same nginx.
nginx_locations="location /capped/ { limit_rate 8m; }"
start_nginx

start_delayed "$work/root/small"
delay_port=$served
delayed="http://127.0.0.1:$delay_port"

# Lists: URLs; quorvexctl's links files (URL, name, type); curl's config.
ls "$work/root/small" | sed -n "1,500s|^|$delayed/|p" > "$work/delayed.txt"
ls "$work/root/small" | sed "s|^|$base/small/|" > "$work/all.txt"
awk -F/ '{ print $0 "\t" $NF "\tbin" }' "$work/delayed.txt" > "$work/delayed.links"
awk -F/ '{ print $0 "\t" $NF "\tbin" }' "$work/all.txt" > "$work/all.links"
sed 's|.*|url = "&"\noutput = "'"$work"'/out/&"|; s|/out/http://[^/]*/|/out/|' "$work/delayed.txt" | sed 's|/out/small/|/out/|' > "$work/delayed.cfg"
sed 's|.*|url = "&"\noutput = "'"$work"'/out/&"|; s|/out/http://[^/]*/small/|/out/|' "$work/all.txt" > "$work/all.cfg"

echo "Loopback, $runs runs each, median wall time and largest peak RSS"
echo
echo "500 files of 10 KiB, each answered after 20 ms"
row "quorvexctl run -j 16" "$(measure "$ctl" run --folder "$work/out" --links "$work/delayed.links" -j 16)"
row "quorvexctl run (one at a time)" "$(measure "$ctl" run --folder "$work/out" --links "$work/delayed.links")"
have wget2 && row "wget2 --max-threads=16" "$(measure wget2 -q --max-threads=16 -P "$work/out" -i "$work/delayed.txt")"
row "curl -Z --parallel-max 16" "$(measure curl -s -Z --parallel-max 16 -K "$work/delayed.cfg")"
have aria2c && row "aria2c -j 16" "$(measure aria2c -q -j 16 -d "$work/out" -i "$work/delayed.txt")"
row "-j 16 over curl -Z (goal 1.05)" "$(paired "$ctl" run --folder "$work/out" --links "$work/delayed.links" -j 16 -- \
  curl -s -Z --parallel-max 16 -K "$work/delayed.cfg")"
row "quorvexctl run -j 32 (peak RSS)" "$(measure "$ctl" run --folder "$work/out" --links "$work/delayed.links" -j 32)"
echo
echo "2,000 files of 10 KiB from nginx, one at a time"
row "quorvexctl run" "$(measure "$ctl" run --folder "$work/out" --links "$work/all.links")"
row "curl -K" "$(measure curl -s -K "$work/all.cfg")"
echo
echo "One file of $big_mib MiB, nginx limit_rate 8m per connection (limit at 8 connections: $((big_mib / 64)) s)"
echo -e "$base/capped/big.bin\tbig\tbin" > "$work/capped.links"
row "quorvexctl run --segments 8" "$(measure "$ctl" run --folder "$work/out" --links "$work/capped.links" --segments 8)"
row "curl" "$(measure curl -s -o "$work/out/big.bin" "$base/capped/big.bin")"
have axel && row "axel -n 8" "$(measure axel -q -n 8 -o "$work/out/big.bin" "$base/capped/big.bin")"
have aria2c && row "aria2c -x 8 -s 8" "$(measure aria2c -q -x 8 -s 8 -d "$work/out" "$base/capped/big.bin")"
have axel && row "--segments 8 over axel (goal 1.05)" "$(paired "$ctl" run --folder "$work/out" --links "$work/capped.links" \
  --segments 8 -- axel -q -n 8 -o "$work/out/big.bin" "$base/capped/big.bin")"
echo
echo "The same file without a limit"
echo -e "$base/big.bin\tbig\tbin" > "$work/big.links"
row "quorvexctl run --segments 1" "$(measure "$ctl" run --folder "$work/out" --links "$work/big.links")"
row "quorvexctl run --segments 8" "$(measure "$ctl" run --folder "$work/out" --links "$work/big.links" --segments 8)"
row "--segments 8 over --segments 1" "$(paired "$ctl" run --folder "$work/out" --links "$work/big.links" --segments 8 -- \
  "$ctl" run --folder "$work/out" --links "$work/big.links")"
