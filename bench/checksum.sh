#!/usr/bin/env bash
# The cost of checking a file against its digest: one 1 GiB file over one connection from a loopback
# nginx with quorvexctl run, without and with --checksums (SHA-256 and MD5), the runs paired and
# alternated, at loopback speed and at 1000 MiB/s; beside them sha256sum and md5sum reading the same
# file, and curl fetching it.
# usage: bench/checksum.sh [BUILD_DIR]   (default: build; needs quorvexctl built); SIZE_MIB=256 for a
# smaller file where the disk is short (it needs three times the size free)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"

head -c $((${SIZE_MIB:-1024} << 20)) /dev/urandom > "$work/root/1g.bin"
(cd "$work/root" && sha256sum 1g.bin > "$work/SHA256SUMS" && md5sum 1g.bin > "$work/MD5SUMS")
start_nginx
echo "$base/1g.bin" > "$work/1g.txt"

seconds() {  # wall seconds of one run of the command
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

run=("$ctl" run --name url --segments 1 --clash overwrite --folder "$work/out" --links "$work/1g.txt")
# Loopback runs at memory speed, faster than SHA-256 on one core; 1000 MiB/s (LIMIT) stands for a fast
# network.
for limit in "" "${LIMIT:-1000M}"; do
  extra=()
  [[ -n $limit ]] && extra=(--limit-rate "$limit")
  declare -A times=()
  for i in $(seq "$runs"); do
    times[plain]+="$(seconds "${run[@]}" "${extra[@]}") "
    times[sha256]+="$(seconds "${run[@]}" "${extra[@]}" --checksums "$work/SHA256SUMS") "
    times[md5]+="$(seconds "${run[@]}" "${extra[@]}" --checksums "$work/MD5SUMS") "
  done
  plain=$(tr ' ' '\n' <<< "${times[plain]}" | grep . | median)
  echo "One file of ${SIZE_MIB:-1024} MiB over one connection, loopback nginx${limit:+, at most $limit/s}, median of $runs paired runs (s)"
  printf '%-40s %8.2f\n' "quorvexctl run" "$plain"
  for kind in sha256 md5; do
    t=$(tr ' ' '\n' <<< "${times[$kind]}" | grep . | median)
    printf '%-40s %8.2f  (%+.1f %%)\n' "quorvexctl run --checksums ($kind)" "$t" "$(echo "($t - $plain) * 100 / $plain" | bc -l)"
  done
  unset times
done
printf '%-40s %8.2f\n' "curl -o" "$(seconds curl -s -o "$work/out/curl.bin" "$base/1g.bin")"
printf '%-40s %8.2f\n' "sha256sum (file in the page cache)" "$(seconds sha256sum "$work/root/1g.bin")"
printf '%-40s %8.2f\n' "md5sum (file in the page cache)" "$(seconds md5sum "$work/root/1g.bin")"
