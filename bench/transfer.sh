#!/usr/bin/env bash
# Sets the transfer engine (transfer_bench) and a whole download run (quorvexctl run) beside curl and
# wget on a loopback nginx:
#   - one 1 GiB file: wall time against curl -o and wget -O; peak memory for 100 MiB and 1 GiB;
#   - 2,000 files of 10 KiB: wall time against wget -i (and curl with one config of all);
#   - a server that sends nothing for 5 seconds: CPU time spent waiting;
#   - an FTP server that holds back "226" or its answer to QUIT: time from the stop or the summary
#     to the end, against wget.
# usage: bench/transfer.sh [BUILD_DIR]   (default: build; needs transfer_bench and quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build}/bench/transfer_bench
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$bench" "$ctl"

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
