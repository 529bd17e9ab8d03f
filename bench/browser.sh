#!/usr/bin/env bash
# A page's 10,000 links from the browser extension into the open window's list, beside the same links
# handed over by quorvexctl; see bench/browser_links.mjs.
# usage: bench/browser.sh [BUILD_DIR]   (default: build; needs quorvexctl, quorvex-native-host and window_rig)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
(cd "$root/tests/node" && { [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; })
QUORVEXCTL=$build/src/cli/quorvexctl WINDOW_RIG=$build/tests/window_rig EXTENSION_DIR=$root/extension \
  exec node "$root/bench/browser_links.mjs"
