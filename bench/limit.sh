#!/usr/bin/env bash
# Sets the speed limit of quorvexctl run (--limit-rate 1M) against its aim on loopback: one transfer
# and eight at once (-j 8) from nginx, each measured over 20 s after a start of 2 s, beside
# curl --limit-rate 1M for the one transfer. Gives the mean rate (bytes that reached the files in the
# 20 s) and the CPU time (user + sys) of the whole command; the run is then ended with SIGTERM.
# Then a whole run of eight items of unequal size beside aria2c (skipped where it is not installed).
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

# Eight items of unequal size, 20 MiB in all, at -j 8 under 1 MiB/s, beside aria2c: the whole run
# against size / limit, the 2-second window with the most bytes against the limit, and how long
# after its last byte reached the disk an item was reported done. The bytes are the files' sizes in
# the out folder, looked at every 20 ms; an item's last byte is the last growth of its file (its
# inode: the temporary file is renamed into place).
M=1048576
sizes=($((M)) $((3 * M / 2)) $((2 * M)) $((9 * M / 4)) $((5 * M / 2)) $((3 * M)) $((7 * M / 2)) $((17 * M / 4)))
for i in "${!sizes[@]}"; do
  head -c "${sizes[$i]}" /dev/urandom > "$work/root/u$i.bin"
  echo -e "$base/u$i.bin\tu$i\tbin" >> "$work/unequal.links"
  echo "$base/u$i.bin" >> "$work/unequal.urls"
done
total=$(IFS=+; echo $((${sizes[*]})))

# Runs the command with its files in $work/out and prints the three figures.
shared() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/python3 - "$work/out" "$M" "$total" "$@" <<'PY'
import os, re, subprocess, sys, threading, time
out, limit, total, cmd = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
start = time.monotonic()
p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
done = {}  # file name -> when its item was reported done
def read():
    for line in p.stdout:
        m = re.match(r'^\d+\t已经下载\t[^\t]*\t(.*)$', line.rstrip('\n')) or \
            re.search(r'Download complete: (.*)$', line.rstrip('\n'))
        if m:
            done[os.path.basename(m.group(1))] = time.monotonic() - start
reader = threading.Thread(target=read)
reader.start()
samples, grown = [], {}  # (time, bytes in the folder); inode -> (size, when it last grew)
while p.poll() is None:
    t, held = time.monotonic() - start, 0
    for e in os.scandir(out):
        if e.is_file():
            st = e.stat()
            held += st.st_size
            if grown.get(st.st_ino, (-1, 0))[0] != st.st_size:
                grown[st.st_ino] = (st.st_size, t)
    samples.append((t, held))
    time.sleep(0.02)
reader.join()
wall = time.monotonic() - start
worst, j = 0.0, 0
for t, b in samples:
    while j < len(samples) and samples[j][0] < t + 2.0:
        j += 1
    if j < len(samples):
        worst = max(worst, (samples[j][1] - b) / (samples[j][0] - t))
late = [t - grown[os.stat(os.path.join(out, name)).st_ino][1] for name, t in done.items()
        if os.path.exists(os.path.join(out, name)) and os.stat(os.path.join(out, name)).st_ino in grown]
ideal = total / limit
print("%6.2f s (%+5.1f%% of %.1f s)  worst 2-s window %+5.1f%%  done %.2f s after the last byte at most (%d items)"
      % (wall, (wall / ideal - 1) * 100, ideal, (worst / limit - 1) * 100, max(late) if late else float('nan'), len(late)))
PY
}

echo "Eight items of unequal size, 20 MiB in all, at 1 MiB/s: the whole, the fullest 2-s window, the end of each item"
row "quorvexctl run -j 8 --limit-rate 1M" \
  "$(shared "$ctl" run --folder "$work/out" --links "$work/unequal.links" -j 8 --per-site 8 --limit-rate 1M)"
if command -v aria2c >/dev/null; then
  row "aria2c -j 8 --max-overall-download-limit=1M" \
    "$(shared aria2c -d "$work/out" -i "$work/unequal.urls" -j 8 -x 1 --max-overall-download-limit=1M \
         --file-allocation=none --disk-cache=0 --console-log-level=notice --summary-interval=0)"
else
  row "aria2c" "not installed: skipped (apt-get install aria2)"
fi
