#!/usr/bin/env bash
# A large file from a loopback nginx, `quorvexctl run` killed (-9) at about half of it, then run
# again: the bytes nginx sends for the second run (its access log's $body_bytes_sent; the goal is at
# most 55% of the file) and the second run's time beside `wget -c` and `curl -C -` continuing the
# same broken file. The first run is held to RATE so that it can be killed at half; the rest comes
# at full speed for everyone.
# usage: bench/resume.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
#        SIZE_MIB=1024 RATE=20m      the file's size and the first run's rate
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
size_mib=${SIZE_MIB:-1024}
rate=${RATE:-20m}
source "$root/bench/loopback.sh"
needs "$ctl"

size=$((size_mib * 1024 * 1024))
head -c "$size" /dev/urandom > "$work/root/big.bin"
nginx_locations="location /big.bin { limit_rate $rate; access_log $work/access.log sent; }"
start_nginx
url="$base/big.bin"
echo "$url" > "$work/links.txt"
save="$work/save"
mkdir -p "$save"

echo "One file of $size_mib MiB from loopback nginx; the first run at $rate/s, killed at about half"
"$ctl" run --name url --folder "$save" --links "$work/links.txt" >/dev/null 2>&1 &
run=$!
temporary=""
while :; do
  temporary=$(ls "$save"/Down_*.dat 2>/dev/null | head -1 || true)
  [[ -n $temporary ]] && (( $(stat -c %s "$temporary") >= size / 2 )) && break
  sleep 0.05
done
kill -9 "$run"
wait "$run" 2>/dev/null || true
broken=$(stat -c %s "$temporary")
record=$(ls "$HOME"/.cache/Quorvex/temporary/*.resume)
kept=$(/usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(sum(b-a for a,b in r["ranges"]))' "$record")
awk -v b="$broken" -v k="$kept" -v s="$size" \
  'BEGIN { printf "  killed with %.1f%% in the file, %.1f%% of it recorded as kept\n", 100*b/s, 100*k/s }'
# wget and curl continue the same broken file, as they find it.
mkdir -p "$work/wget" "$work/curl"
cp "$temporary" "$work/wget/big.bin"
cp "$temporary" "$work/curl/big.bin"

# From here on full speed.
sed -i "s/limit_rate $rate;/limit_rate 0;/" "$work/nginx.conf"
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -s reload 2>/dev/null
sleep 1
: > "$work/access.log"

expected=$(sha256sum < "$work/root/big.bin")
check() { [[ $(sha256sum < "$1") == "$expected" ]] && echo "sha256 right" || echo "SHA256 WRONG"; }
sent() { tail -1 "$work/access.log" | awk -v s="$size" '{ printf "%d bytes sent (%.1f%% of the file), Range %s", $2, 100*$2/s, $3 }'; }

echo
echo "The second run, and the others on the same broken file (wall time, bytes nginx sent)"
row "quorvexctl run (again)" "$(cpu "$ctl" run --name url --folder "$save" --links "$work/links.txt")"
row "" "$(sent); $(check "$save/big.bin")"
(cd "$work/wget" && row "wget -c" "$(cpu wget -q -c "$url")")
row "" "$(sent); $(check "$work/wget/big.bin")"
(cd "$work/curl" && row "curl -C -" "$(cpu curl -s -C - -o big.bin "$url")")
row "" "$(sent); $(check "$work/curl/big.bin")"
