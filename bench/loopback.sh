# Shared by the loopback benchmarks (source it after `set -euo pipefail`): a work folder that holds
# quorvexctl's home, a loopback nginx over $work/root, a server that accepts and stays silent, and
# the measuring helpers. RUNS sets how often each command runs (default 3).
runs=${RUNS:-3}
work=$(mktemp -d /tmp/quorvex-bench-XXXXXX)
# quorvexctl keeps its settings and database here, not in the user's home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
mkdir -p "$work/root" "$work/out" "$work/temp"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Stops the benchmark unless each program is built.
needs() {
  local program
  for program in "$@"; do
    [[ -x $program ]] || { echo "missing $program: build it first" >&2; exit 1; }
  done
}

# An authority ($work/ca.pem) and a certificate for 127.0.0.1 that it signed ($work/server.pem and
# its key $work/server.key), for nginx over TLS.
make_certificate() {
  local key=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
  openssl req -x509 "${key[@]}" -keyout "$work/ca.key" -out "$work/ca.pem" -days 30 -subj "/CN=bench CA" 2>/dev/null
  openssl req -new "${key[@]}" -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' > "$work/ext.cnf"
  openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 1 -days 30 \
    -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null
}

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# nginx as the test fixture runs it: own prefix, no access log, keep-alive for a whole list, pages as
# text/html; nginx_locations, if set, goes into its server block, nginx_servers beside it. Sets base
# to its address.
start_nginx() {
  local port user=""
  port=$(free_port)
  [[ $(id -u) -eq 0 ]] && user="user root;"
  cat > "$work/nginx.conf" <<CONF
$user
worker_processes 1;
error_log $work/error.log warn;
pid $work/nginx.pid;
events { worker_connections 256; }
http {
    access_log off;
    log_format sent '\$status \$body_bytes_sent "\$http_range" \$uri';
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    default_type application/octet-stream;
    types { text/html htm; }
    sendfile on;
    keepalive_requests 100000;
    server { listen 127.0.0.1:$port; root $work/root; ${nginx_locations:-} }
    ${nginx_servers:-}
}
CONF
  /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
  pids+=($!)
  until curl -s -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.05; done
  base="http://127.0.0.1:$port"
}

# A server that accepts and then says nothing: what waits on it must sleep, not spin. Sets silent
# to its port.
start_silent() {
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
}

# A loopback server in python that answers each connection with `async def answer(reader, writer)`,
# defined by the code on standard input (which reads its further arguments from sys.argv[2:]); a
# connection the client drops ends quietly. Sets served to its port once it accepts.
start_python() {
  served=$(free_port)
  /usr/bin/python3 -c "$(cat)
import asyncio
async def serve(reader, writer):
    try:
        await answer(reader, writer)
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()
async def main():
    server = await asyncio.start_server(serve, '127.0.0.1', int(sys.argv[1]), backlog=256)
    async with server:
        await server.serve_forever()
asyncio.run(main())" "$served" "$@" &
  pids+=($!)
  until /usr/bin/python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])))' "$served" 2>/dev/null; do sleep 0.05; done
}

# A server that answers every request (keep-alive) with its file from FOLDER after 20 ms, as a busy
# site does. Sets served to its port.
start_delayed() {
  start_python "$1" <<'PY'
import asyncio, os, sys
folder = sys.argv[2]
async def answer(reader, writer):
    while True:
        head = await reader.readuntil(b"\r\n\r\n")
        path = head.split(b" ", 2)[1].decode().lstrip("/")
        await asyncio.sleep(0.02)
        try:
            with open(os.path.join(folder, os.path.basename(path)), "rb") as f:
                body = f.read()
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        except OSError:
            writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        await writer.drain()
PY
}

# Runs a command once into an empty out folder, with the disk settled; prints its wall seconds and
# peak RSS (KiB).
once() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  sync
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt"
}

# Runs a command once into an empty out folder; prints its wall seconds, CPU seconds and peak RSS (MiB).
costs() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  sync
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt" | awk '{ printf "%8.2f s wall  %7.2f s CPU  %7.1f MiB peak", $1, $2 + $3, $4 / 1024 }'
}

# Runs a command RUNS times; prints the median wall seconds and the largest peak RSS (MiB).
measure() {
  local walls=() peak=0 line
  for _ in $(seq "$runs"); do
    line=$(once "$@")
    walls+=("${line% *}")
    (( ${line#* } > peak )) && peak=${line#* }
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  awk -v w="$median" -v m="$peak" 'BEGIN { printf "%8.2f s  %7.1f MiB", w, m / 1024 }'
}

# Runs command A (the words before --) and command B in turn PAIRS times (default 9); prints the
# median of A's wall time over B's, pair by pair: the machine's speed drifts less within a pair.
paired() {
  local a=() ratios=() x y
  while [[ $1 != -- ]]; do a+=("$1"); shift; done
  shift
  for _ in $(seq "${PAIRS:-9}"); do
    x=$(once "${a[@]}")
    y=$(once "$@")
    ratios+=("$(awk -v x="${x% *}" -v y="${y% *}" 'BEGIN { printf "%.2f", x / y }')")
  done
  printf '%8s x  (pairs: %s)' "$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(( (${#ratios[@]} + 1) / 2 ))p")" "${ratios[*]}"
}

# Runs a command once; prints its wall and CPU time.
cpu() {
  /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt" | awk '{ printf "%8.2f s wall, %.2f s CPU (user %.2f + sys %.2f)", $1, $2 + $3, $2, $3 }'
}

row() { printf '  %-34s %s\n' "$1" "$2"; }
