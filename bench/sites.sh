#!/usr/bin/env bash
# What rules per site cost a run: 10,000 files of 1 KiB from a loopback nginx by quorvexctl run -j 8,
# with no rule, with 999 rules of other sites (each transfer then follows its redirects itself and
# looks its host up), and with those and one for the server's own host (a user agent and a cookie
# file), 1,000 in all, beside curl -Z --parallel-max 8. Each pair runs PAIRS times (default 9); the ratio is the
# median, pair by pair. Goal: 1,000 rules cost at most a few % over none.
# usage: bench/sites.sh [BUILD_DIR]   (default: build; needs quorvexctl built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl"
n=${FILES:-10000}

mkdir -p "$work/root/f"
head -c 1024 /dev/urandom > "$work/root/f/1.bin"
for i in $(seq 2 "$n"); do ln "$work/root/f/1.bin" "$work/root/f/$i.bin"; done
start_nginx
seq 1 "$n" | sed "s|.*|$base/f/&.bin\tF&\tbin|" > "$work/list.txt"
seq 1 "$n" | sed "s|.*|url = \"$base/f/&.bin\"\noutput = \"$work/out/&.bin\"|" > "$work/curl.cfg"
printf '127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tyes\n' > "$work/cookies.txt"

# quorvexctl with the settings of one home: none holds no rule, rules the rules of the row.
mkdir -p "$work/none" "$work/rules"
as() { echo env HOME=$work/$1 XDG_CONFIG_HOME=$work/$1/config XDG_DATA_HOME=$work/$1/data; }
run=("$ctl" run --links "$work/list.txt" --folder "$work/out" -j 8)
peer=(curl -s -Z --parallel-max 8 -K "$work/curl.cfg")
sites() { $(as rules) "$ctl" sites add "$@" >/dev/null; }

echo "$n files of 1 KiB, loopback nginx, -j 8: median wall seconds, peak RSS"
row "no rule" "$(measure $(as none) "${run[@]}")"
row "curl -Z --parallel-max 8" "$(measure "${peer[@]}")"
for i in $(seq 1 999); do sites "h$i.example.com" --route direct --user-agent "UA $i"; done
row "999 rules of other sites" "$(measure $(as rules) "${run[@]}")"
row "  over none" "$(paired $(as rules) "${run[@]}" -- $(as none) "${run[@]}")"
row "  CPU, none then rules" "$(costs $(as none) "${run[@]}") | $(costs $(as rules) "${run[@]}")"
sites 127.0.0.1 --user-agent "QuorvexBench/1.0" --cookies "$work/cookies.txt"
row "and one for this host" "$(measure $(as rules) "${run[@]}")"
row "  over none" "$(paired $(as rules) "${run[@]}" -- $(as none) "${run[@]}")"
row "  CPU, none then rules" "$(costs $(as none) "${run[@]}") | $(costs $(as rules) "${run[@]}")"
