#!/usr/bin/env bash
# Sets the speed limit of quorvexctl run (--limit-rate 1M) against its aim on loopback: one transfer
# and eight at once (-j 8) from nginx, each measured over 20 s after a start of 2 s, beside
# curl --limit-rate 1M for the one transfer. Gives the mean rate (bytes that reached the files in the
# 20 s) and the CPU time (user + sys) of the whole command; the run is then ended with SIGTERM.
# usage: bench/limit.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"
span=${SPAN:-20}
row() { printf '  %-44s %s\n' "$1" "$2"; }  # wider than the shared one: the commands are long

# Files far larger than 22 s at the limit: sparse, nginx sends them as any other.
truncate -s 256M "$work/root/one.bin"
for i in $(seq 8); do truncate -s 64M "$work/root/many$i.bin"; done
start_nginx
echo -e "$base/one.bin\tone\tbin" > "$work/one.links"
for i in $(seq 8); do echo -e "$base/many$i.bin\tmany$i\tbin"; done > "$work/many.links"

# Bytes the client has read from nginx over the connections open now: what the kernel received less
# what still waits in its receive queues. Files would not tell: one of segments has its whole length
# from the start.
bytes_read() {
  ss -tinH state established "( dport = :${base##*:} )" |
    awk '/^[0-9]/ { queued += $1 } { if (match($0, /bytes_received:[0-9]+/)) received += substr($0, RSTART + 15, RLENGTH - 15) }
         END { print received - queued }'
}

# Runs the command with its output in $work/out, measures from 2 s to 2 s + span, then SIGTERM (a
# command started in the background of a script ignores Ctrl-C).
limited() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >/dev/null 2>&1 &
  local timer=$! first last
  sleep 2
  first=$(bytes_read)
  sleep "$span"
  last=$(bytes_read)
  pkill -TERM -P "$timer" || true
  wait "$timer" || true
  tail -1 "$work/time.txt" | awk -v b=$((last - first)) -v s="$span" \
    '{ printf "%6.3f MiB/s (%+5.1f%%)  CPU %.2f s = %.2f%% of a core (user %.2f + sys %.2f, %.1f s wall)",
       b / s / 1048576, (b / s / 1048576 - 1) * 100, $2 + $3, ($2 + $3) / $1 * 100, $2, $3, $1 }'
}

echo "Limit 1 MiB/s on loopback nginx, mean over $span s"
row "quorvexctl run --limit-rate 1M" "$(limited "$ctl" run --folder "$work/out" --links "$work/one.links" --limit-rate 1M)"
row "curl --limit-rate 1M" "$(limited curl -s --limit-rate 1M -o "$work/out/one.bin" "$base/one.bin")"
row "quorvexctl run -j 8 --limit-rate 1M" \
  "$(limited "$ctl" run --folder "$work/out" --links "$work/many.links" -j 8 --per-site 8 --limit-rate 1M)"
row "quorvexctl run --segments 8 --limit-rate 1M" \
  "$(limited "$ctl" run --folder "$work/out" --links "$work/one.links" --segments 8 --per-site 8 --limit-rate 1M)"
