#!/usr/bin/env bash
# quorvexctl analyse over a list where every fourth link sits on a server that accepts and never
# answers: 2,000 loopback links, 500 of them stalled, --timeout 2. With -j 16 and -j 32 the stalls
# are waited out side by side; one at a time (-j 1) each is waited out in turn, 500 x 2 s, so that
# run is left out unless SERIAL=1 (it takes about 17 minutes a run).
# usage: bench/analyse_stalled.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"

mkdir -p "$work/root/small"
head -c $((1500 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"
start_nginx

# Reads what a client sends, says nothing, and lets go of a connection once its client has:
# several runs of 500 stalls each stay within the open-file limit.
stalled=$(free_port)
/usr/bin/python3 -c '
import selectors, socket, sys
sel = selectors.DefaultSelector()
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1024); s.setblocking(False)
sel.register(s, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        if key.fileobj is s:
            c, _ = s.accept(); c.setblocking(False); sel.register(c, selectors.EVENT_READ)
            continue
        try:
            data = key.fileobj.recv(65536)
        except OSError:
            data = b""
        if not data:
            sel.unregister(key.fileobj); key.fileobj.close()
' "$stalled" &
pids+=($!)
until /usr/bin/python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1]))).close()' "$stalled" 2>/dev/null; do sleep 0.05; done

ls "$work/root/small" | awk -v base="$base" -v stalled="http://127.0.0.1:$stalled" '
  { if (NR % 3 == 0) print stalled "/s" NR ".bin"; print base "/small/" $0 }' > "$work/list.txt"
[[ $(wc -l < "$work/list.txt") -eq 2000 && $(grep -c "127.0.0.1:$stalled/" "$work/list.txt") -eq 500 ]] \
  || { echo "the list is not 2,000 links with 500 stalled" >&2; exit 1; }

# One run whose lines are checked: every link reported once, exactly the stalled ones missing.
"$ctl" analyse --timeout 2 -j 16 --links "$work/list.txt" > "$work/out.txt" || true
reported=$(cut -f1 "$work/out.txt" | sort -un | wc -l)
missing=$(awk -F'\t' '$2 == "不存在"' "$work/out.txt" | wc -l)
echo "2,000 loopback links, 500 on a server that never answers, --timeout 2; $runs runs each"
row "check (-j 16)" "$reported links reported, $missing missing (want 2000, 500)"
echo "median wall time and largest peak RSS"
for j in 16 32; do
  row "quorvexctl analyse -j $j" "$(measure "$ctl" analyse --timeout 2 -j "$j" --links "$work/list.txt")"
done
if [[ ${SERIAL:-0} == 1 ]]; then
  row "quorvexctl analyse -j 1" "$(measure "$ctl" analyse --timeout 2 -j 1 --links "$work/list.txt")"
else
  row "quorvexctl analyse -j 1" "not run (SERIAL=1): 500 stalls x 2 s = 1,000 s and more"
fi
