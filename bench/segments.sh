#!/usr/bin/env bash
# One file over several connections, beside aria2c and axel, on loopback:
#   - the bytes nginx sends for a file of SIZE_MIB (default 20) over 8 connections, unlimited (its
#     access log's $body_bytes_sent over the file's size; the goal is at most 1.10);
#   - the same file from a server that serves one range at 64 B/s, the first time it is asked for
#     (the range that holds 60% of the file): wall time, beside aria2c.
# A peer that is not installed is skipped with a note (apt-get install aria2 axel).
# usage: bench/segments.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"
size_mib=${SIZE_MIB:-20}
size=$((size_mib * 1048576))

have() { command -v "$1" >/dev/null || { row "$1" "not installed: skipped"; return 1; }; }

head -c "$size" /dev/urandom > "$work/root/big.bin"
nginx_locations="location /big.bin { access_log $work/access.log sent; }"
start_nginx
url="$base/big.bin"
echo -e "$url\tbig\tbin" > "$work/big.links"
expected=$(sha256sum < "$work/root/big.bin")

# Runs a command RUNS times; prints nginx's bytes sent over the file's size (median and range) and
# whether every result was the file.
sent() {
  local ratios=() right=yes
  for _ in $(seq "$runs"); do
    : > "$work/access.log"
    once "$@" >/dev/null
    # nginx writes its log line once it has seen the connection end.
    sleep 0.5
    ratios+=("$(awk -v s="$size" '{ b += $2 } END { printf "%.3f", b / s }' "$work/access.log")")
    [[ $(sha256sum < "$(ls "$work"/out/big.bin* | head -1)") == "$expected" ]] || right=NO
  done
  printf '%8s x  (runs: %s; sha256 right: %s)' \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(( (${#ratios[@]} + 1) / 2 ))p")" "${ratios[*]}" "$right"
}

echo "One file of $size_mib MiB from loopback nginx over 8 connections: bytes sent over the file's size, $runs runs"
row "quorvexctl run --segments 8" "$(sent "$ctl" run --folder "$work/out" --links "$work/big.links" --segments 8 --per-site 8)"
have aria2c && row "aria2c -x 8 -s 8 -k 1M" "$(sent aria2c -q -x 8 -s 8 -k 1M -d "$work/out" "$url")"
have axel && row "axel -n 8" "$(sent axel -q -n 8 -o "$work/out/big.bin" "$url")"

# A server with ranges and an ETag that serves the first request for the range holding 60% of the
# file at 64 bytes a second, every other request at full speed; /reset makes the range slow again.
start_python "$work/root/big.bin" <<'PY'
import asyncio, os, sys
path = sys.argv[2]
size = os.path.getsize(path)
slow_at = size * 6 // 10
served_slow = False
async def answer(reader, writer):
    global served_slow
    while True:
        head = (await reader.readuntil(b"\r\n\r\n")).decode("latin-1").lower()
        if head.startswith("get /reset "):
            served_slow = False
            writer.write(b"HTTP/1.1 204 No Content\r\n\r\n")
            await writer.drain()
            continue
        first, last, ranged = 0, size - 1, False
        for line in head.split("\r\n"):
            if line.startswith("range: bytes="):
                a, _, b = line[13:].partition("-")
                first, last, ranged = int(a), (int(b) if b else size - 1), True
        last = min(last, size - 1)
        status = b"206 Partial Content" if ranged else b"200 OK"
        fields = b"Accept-Ranges: bytes\r\nETag: \"bench\"\r\nContent-Length: %d\r\n" % (last - first + 1)
        if ranged:
            fields += b"Content-Range: bytes %d-%d/%d\r\n" % (first, last, size)
        writer.write(b"HTTP/1.1 " + status + b"\r\n" + fields + b"\r\n")
        slow = not served_slow and first <= slow_at <= last
        served_slow = served_slow or slow
        with open(path, "rb") as f:
            f.seek(first)
            left = last - first + 1
            while left > 0:
                step = min(left, 64 if slow else 1 << 20)
                writer.write(f.read(step))
                left -= step
                await writer.drain()
                if slow:
                    await asyncio.sleep(1)
PY
slow_port=$served
slow_url="http://127.0.0.1:$slow_port/big.bin"
echo -e "$slow_url\tbig\tbin" > "$work/slow.links"

# One run against a fresh slow range, at most 10 minutes; its wall and CPU time and the file's check.
slow_run() {
  curl -s -o /dev/null "http://127.0.0.1:$slow_port/reset"
  rm -rf "$work/out" && mkdir -p "$work/out"
  local times
  times=$(cpu timeout 600 "$@")
  local got
  got=$(ls "$work"/out/big.bin* 2>/dev/null | head -1 || true)
  [[ -n $got && $(sha256sum < "$got") == "$expected" ]] && echo "$times; sha256 right" || echo "$times; NOT the file"
}

echo
echo "The same file from a server that sends one range at 64 B/s the first time it is asked for"
row "quorvexctl run --segments 8" "$(slow_run "$ctl" run --folder "$work/out" --links "$work/slow.links" --segments 8 --per-site 8)"
have aria2c && row "aria2c -x 8 -s 8 -k 1M" "$(slow_run aria2c -q -x 8 -s 8 -k 1M -d "$work/out" "$slow_url")"
