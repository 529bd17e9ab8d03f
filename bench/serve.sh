#!/usr/bin/env bash
# quorvexctl serve, the daemon, on loopback:
#   - 500 files of 10 KiB from a server that answers each request after 20 ms, 16 at once: pushed
#     over the remote control in one system.multicall and run, beside the same list run by
#     `quorvexctl run -j 16` and pushed into aria2c -j 16 the same way (time from the call until the
#     last is downloaded);
#   - the daemon idle: its resident memory and CPU over IDLE seconds (default 10), empty and with
#     10,000 paused items in its list.
# usage: bench/serve.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"
idle=${IDLE:-10}
secret=bench-secret-0123

mkdir -p "$work/root/small"
head -c $((500 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"
start_delayed "$work/root/small"
delayed="http://127.0.0.1:$served"
ls "$work/root/small" | sed "s|^|$delayed/|" > "$work/delayed.txt"
awk -F/ '{ print $0 "\t" $NF "\tbin" }' "$work/delayed.txt" > "$work/delayed.links"

# The remote control's client: waits for the port, pushes the list in one multicall (paused when
# asked), waits until nothing is active or waiting; prints the seconds from the call to the end.
cat > "$work/push.py" <<'PY'
import json, sys, time, urllib.request
port, secret, listing, paused = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4] == "paused"
url = f"http://127.0.0.1:{port}/jsonrpc"
def call(method, *params):
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": [f"token:{secret}", *params]})
    request = urllib.request.Request(url, body.encode(), {"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(request, timeout=60))["result"]
for _ in range(400):
    try:
        call("aria2.getVersion")
        break
    except OSError:
        time.sleep(0.05)
links = [line.strip() for line in open(listing) if line.strip()]
options = {"pause": "true"} if paused else {}
calls = [{"methodName": "aria2.addUri", "params": [f"token:{secret}", [u], dict(options, out=f"{i}.bin")]}
         for i, u in enumerate(links)]
start = time.monotonic()
body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "system.multicall", "params": [calls]})
urllib.request.urlopen(urllib.request.Request(url, body.encode()), timeout=120).read()
while not paused:
    stat = call("aria2.getGlobalStat")
    if stat["numActive"] == "0" and stat["numWaiting"] == "0":
        break
    time.sleep(0.01)
print(f"{time.monotonic() - start:.2f}")
PY

# Runs a server in the background, pushes the list into it and prints the median over RUNS.
pushed() {
  local times=() port pid
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" "$work/home" && mkdir -p "$work/out"
    port=$(free_port)
    "$@" "$port" >/dev/null 2>&1 &
    pid=$!
    times+=("$(/usr/bin/python3 "$work/push.py" "$port" "$secret" "$work/delayed.txt" run)")
    kill "$pid"; wait "$pid" 2>/dev/null || true
  done
  printf '%8s s' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")"
}
serve_on() { "$ctl" serve --folder "$work/out" -j 16 --per-site 16 --rpc-secret "$secret" --rpc-port "$1"; }
aria2_on() {
  aria2c --enable-rpc --rpc-listen-port="$1" --rpc-secret="$secret" -d "$work/out" -j 16 -x 16 --no-conf -q \
    --max-connection-per-server=16
}

echo "Loopback, $runs runs each, median wall time"
echo
echo "500 files of 10 KiB, each answered after 20 ms, 16 at once"
row "quorvexctl run -j 16" "$(measure "$ctl" run --folder "$work/out" --links "$work/delayed.links" -j 16 --per-site 16)"
row "quorvexctl serve, one multicall" "$(pushed serve_on)"
if command -v aria2c >/dev/null; then row "aria2c -j 16, one multicall" "$(pushed aria2_on)"; else row aria2c "not installed: skipped"; fi

# Resident memory (MiB) and CPU seconds of a process over IDLE seconds.
idle_costs() {
  local pid=$1 before after
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$idle"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  awk -v r="$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")" -v c=$((after - before)) -v t="$(getconf CLK_TCK)" \
    -v s="$idle" 'BEGIN { printf "%7.1f MiB RSS  %6.3f s CPU in %d s", r / 1024, c / t, s }'
}
echo
echo "quorvexctl serve idle"
rm -rf "$work/home" && port=$(free_port)
"$ctl" serve --folder "$work/out" --rpc-secret "$secret" --rpc-port "$port" >/dev/null 2>&1 &
pid=$!
/usr/bin/python3 "$work/push.py" "$port" "$secret" /dev/null paused >/dev/null
row "empty list" "$(idle_costs "$pid")"
for i in $(seq 10000); do echo "$delayed/none/$i.bin"; done > "$work/many.txt"
/usr/bin/python3 "$work/push.py" "$port" "$secret" "$work/many.txt" paused >/dev/null
row "10,000 paused items" "$(idle_costs "$pid")"
kill "$pid"; wait "$pid" 2>/dev/null || true
