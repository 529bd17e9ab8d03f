#!/usr/bin/env bash
# Sets the transfer engine (transfer_bench) and a whole download run (quorvexctl run) beside curl and
# wget on a loopback nginx:
#   - one 1 GiB file: wall time against curl -o and wget -O; peak memory for 100 MiB and 1 GiB;
#   - 2,000 files of 10 KiB: wall time against wget -i (and curl with one config of all);
#   - a server that sends nothing for 5 seconds: CPU time spent waiting.
# usage: bench/transfer.sh [BUILD_DIR]   (default: build; needs transfer_bench and quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build}/bench/transfer_bench
ctl=${1:-$root/build}/src/cli/quorvexctl
for program in "$bench" "$ctl"; do
  [[ -x $program ]] || { echo "missing $program: build the benchmarks first" >&2; exit 1; }
done
source "$root/bench/loopback.sh"

# The documents.
mkdir -p "$work/root/small"
head -c 1073741824 /dev/urandom > "$work/root/1g.bin"
head -c 104857600 "$work/root/1g.bin" > "$work/root/100m.bin"
head -c $((2000 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"

start_nginx

echo "Loopback nginx, $runs runs each, median wall time and largest peak RSS"
echo
echo "One 1 GiB file"
echo "$base/1g.bin" > "$work/1g.txt"
echo "$base/100m.bin" > "$work/100m.txt"
ctl_run=("$ctl" run --name url --folder "$work/out" --links)
row "transfer_bench -o" "$(measure "$bench" -o "$work/out/f" "$base/1g.bin")"
row "quorvexctl run" "$(measure "${ctl_run[@]}" "$work/1g.txt")"
row "curl -o" "$(measure curl -s -o "$work/out/f" "$base/1g.bin")"
row "wget -O" "$(measure wget -q -O "$work/out/f" "$base/1g.bin")"
echo
echo "One 100 MiB file"
row "transfer_bench -o" "$(measure "$bench" -o "$work/out/f" "$base/100m.bin")"
row "quorvexctl run" "$(measure "${ctl_run[@]}" "$work/100m.txt")"
row "curl -o" "$(measure curl -s -o "$work/out/f" "$base/100m.bin")"
echo
echo "2,000 files of 10 KiB, one after another"
ls "$work/root/small" | sed "s|^|$base/small/|" > "$work/list.txt"
ls "$work/root/small" | sed "s|.*|url = \"$base/small/&\"\noutput = \"$work/out/&\"|" > "$work/curl.cfg"
row "transfer_bench -i" "$(measure "$bench" -d "$work/out" -i "$work/list.txt")"
row "quorvexctl run" "$(measure "${ctl_run[@]}" "$work/list.txt")"
row "wget -i" "$(measure wget -q -i "$work/list.txt" -P "$work/out")"
row "curl -K (all URLs in one config)" "$(measure curl -s -K "$work/curl.cfg")"
echo

start_silent
echo "Waiting 5 s on a silent server"
row "transfer_bench --wait-ms 5000" "$(cpu "$bench" --wait-ms 5000 -o "$work/out/silent" "http://127.0.0.1:$silent/")"
echo "http://127.0.0.1:$silent/x.bin" > "$work/silent.txt"
# quorvexctl waits the window's 50 seconds; Ctrl-C after 5 s stops the run as the stop button would.
row "quorvexctl run, stopped after 5 s" \
  "$(cpu timeout -s INT 5 "$ctl" run --folder "$work/out" --links "$work/silent.txt")"
