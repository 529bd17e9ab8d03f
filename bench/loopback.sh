# Shared by the whole-run benchmarks, sourced once root and runs are set: a work folder of their own
# (removed at the end, with every server they started), a loopback nginx over $work/root, and the
# measure of a command.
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

mkdir -p "$work/root" "$work/out" "$work/temp"

# nginx as the test fixture runs it: own prefix, no access log, keep-alive for the whole list, pages
# as text/html. Sets base to its address.
start_nginx() {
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
    types { text/html htm; }
    sendfile on;
    keepalive_requests 100000;
    server { listen 127.0.0.1:$port; root $work/root; }
}
CONF
  /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
  pids+=($!)
  until curl -s -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.05; done
  base="http://127.0.0.1:$port"
}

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
