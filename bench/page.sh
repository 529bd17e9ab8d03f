#!/usr/bin/env bash
# The webpage method beside the download method on the same local pages, as whole quorvexctl runs
# against a loopback nginx: one page, and 50 pages in one run. Wall time (median) and peak memory.
# usage: bench/page.sh [BUILD_DIR]   (default: build; needs quorvexctl and quorvexctl-page built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${1:-$root/build}/src/cli/quorvexctl
source "$root/bench/loopback.sh"
needs "$ctl" "${ctl}-page"
# The browser's sandbox cannot start as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

# Pages of about 20 KB with a script that adds to the document, as pages that need the method do.
for i in $(seq 1 50); do
  {
    echo "<html><head><title>Page $i</title></head><body>"
    for _ in $(seq 1 200); do echo "<p>第 $i 页的一行文字，用来凑够页面的大小。 line of text</p>"; done
    echo "<script>document.body.appendChild(document.createElement('p')).textContent = 'added';</script>"
    echo "</body></html>"
  } > "$work/root/p$i.htm"
done
start_nginx
echo "$base/p1.htm	one	htm" > "$work/one.txt"
for i in $(seq 1 50); do echo "$base/p$i.htm	page$i	htm"; done > "$work/fifty.txt"

echo "quorvexctl run on a loopback nginx, $runs runs each, median wall time and largest peak RSS"
for list in one fifty; do
  row "$list page(s), download method" "$(measure "$ctl" run --links "$work/$list.txt" --folder "$work/out")"
  row "$list page(s), webpage method" \
    "$(measure "$ctl" run --method page --links "$work/$list.txt" --folder "$work/out")"
done
