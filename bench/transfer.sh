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
runs=${RUNS:-3}

work=$(mktemp -d /tmp/quorvex-bench-XXXXXX)
# quorvexctl keeps its settings and database here, not in the user's home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The documents.
mkdir -p "$work/root/small" "$work/out" "$work/temp"
head -c 1073741824 /dev/urandom > "$work/root/1g.bin"
head -c 104857600 "$work/root/1g.bin" > "$work/root/100m.bin"
head -c $((2000 * 10240)) /dev/urandom | split -b 10240 -a 4 -d - "$work/root/small/f"

# nginx as the test fixture runs it: own prefix, no access log, keep-alive for the whole list.
port=$(free_port)
user=""; [[ $(id -u) -eq 0 ]] && user="user root;"
cat > "$work/nginx.conf" <<CONF
$user
worker_processes 1;
error_log $work/error.log warn;
pid $work/nginx.pid;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    server { listen 127.0.0.1:$port; root $work/root; }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
pids+=($!)
until curl -s -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.05; done
base="http://127.0.0.1:$port"

# Runs a command RUNS times; prints the median wall seconds and the largest peak RSS (MiB).
measure() {
  local walls=() peak=0 line
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    sync
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
    line=$(tail -1 "$work/time.txt")
    walls+=("${line% *}")
    (( ${line#* } > peak )) && peak=${line#* }
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  awk -v w="$median" -v m="$peak" 'BEGIN { printf "%8.2f s  %7.1f MiB", w, m / 1024 }'
}

row() { printf '  %-34s %s\n' "$1" "$2"; }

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

# A server that accepts and then says nothing: the engine must sleep, not spin.
silent=$(free_port)
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' "$silent" &
pids+=($!)
until /usr/bin/python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])))' "$silent" 2>/dev/null; do sleep 0.05; done
/usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$bench" --wait-ms 5000 -o "$work/out/silent" \
  "http://127.0.0.1:$silent/" >/dev/null 2>&1 || true
cpu() { tail -1 "$work/time.txt" | awk '{ printf "%8.2f s wall, %.2f s CPU (user %.2f + sys %.2f)", $1, $2 + $3, $2, $3 }'; }
echo "Waiting 5 s on a silent server"
row "transfer_bench --wait-ms 5000" "$(cpu)"
echo "http://127.0.0.1:$silent/x.bin" > "$work/silent.txt"
# quorvexctl waits the window's 50 seconds; Ctrl-C after 5 s stops the run as the stop button would.
/usr/bin/time -f '%e %U %S' -o "$work/time.txt" timeout -s INT 5 "$ctl" run --folder "$work/out" \
  --links "$work/silent.txt" >/dev/null 2>&1 || true
row "quorvexctl run, stopped after 5 s" "$(cpu)"

# An FTP server that delivers the body and then holds back "226" or its answer to QUIT: libcurl
# waits for these inside its own calls. Times from the stop (or the summary) to the end.
/usr/bin/python3 - "$bench" "$ctl" "$work/out" <<'PY'
import os, signal, socket, subprocess, sys, threading, time
bench, ctl, out = sys.argv[1:4]
body = os.urandom(2000)

def peer(hold_226):
    """Serves every RETR with body; never answers QUIT; with hold_226 never sends "226" either."""
    control = socket.create_server(("127.0.0.1", 0))
    data = socket.create_server(("127.0.0.1", 0))
    sent = threading.Event()
    held = []
    def serve(c):
        c.sendall(b"220 ready\r\n")
        for line in c.makefile("rb"):
            words = line.split()
            command = words[0].upper() if words else b""
            port = data.getsockname()[1]
            replies = {b"USER": b"331 password", b"PASS": b"230 logged in", b"PWD": b'257 "/"',
                       b"TYPE": b"200 binary", b"SIZE": b"213 %d" % len(body),
                       b"EPSV": b"229 passive (|||%d|)" % port,
                       b"PASV": b"227 passive (127,0,0,1,%d,%d)" % (port >> 8, port & 255)}
            if command in replies:
                c.sendall(replies[command] + b"\r\n")
            elif command == b"RETR":
                d, _ = data.accept()
                c.sendall(b"150 sending\r\n")
                d.sendall(body)
                d.close()
                sent.set()
                if not hold_226:
                    c.sendall(b"226 sent\r\n")
            elif command != b"QUIT":
                c.sendall(b"502 not here\r\n")
    def accept():
        while True:
            c, _ = control.accept()
            held.append(c)
            threading.Thread(target=serve, args=(c,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    return "ftp://127.0.0.1:%d/f.bin" % control.getsockname()[1], sent

def row(name, seconds):
    print("  %-50s %8.3f s" % (name, seconds))

def interrupted(command):
    """Ctrl-C once the body went out (and curl had a moment to reach the closing reply)."""
    url, sent = peer(True)
    p = subprocess.Popen(command(url), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write((url + "\tf\tbin\n").encode()); p.stdin.close()
    sent.wait(30); time.sleep(0.2)
    start = time.monotonic(); p.send_signal(signal.SIGINT); p.wait()
    return time.monotonic() - start

print("\nAn FTP server that delivers the body and then holds back its closing replies")
url, _ = peer(True)
line = subprocess.run([bench, "--stop-at-end", "-o", out + "/f", url], capture_output=True, text=True).stdout
print("  %-50s %s" % ("transfer_bench --stop-at-end, \"226\" held back", line.splitlines()[0]))
row("quorvexctl run, \"226\" held back: Ctrl-C to exit",
    interrupted(lambda url: [ctl, "run", "--folder", out, "--links", "-"]))
row("wget, \"226\" held back: Ctrl-C to exit", interrupted(lambda url: ["wget", "-q", "-O", out + "/w", url]))
url, _ = peer(False)
p = subprocess.Popen([ctl, "run", "--folder", out, "--links", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.DEVNULL, text=True)
p.stdin.write(url + "\tf\tbin\n"); p.stdin.close()
for printed in p.stdout:
    if printed.startswith("总计"):
        break
start = time.monotonic(); p.wait()
row("quorvexctl run, QUIT unanswered: summary to exit", time.monotonic() - start)
start = time.monotonic()
subprocess.run(["wget", "-q", "-O", out + "/w", url])
row("wget, QUIT unanswered: the whole download", time.monotonic() - start)
PY
