#!/usr/bin/env bash
# The remote control beside aria2c on loopback (bench/rpc.mjs tells what is measured). Until the run
# serves it, the remote control runs over the tests' own run (tests/helpers/rpc_host).
# usage: bench/rpc.sh [BUILD_DIR]   (default: build; needs rpc_host built and tests/node/node_modules)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host=${1:-$root/build}/tests/rpc_host
[[ -x $host ]] || { echo "missing $host: build it first" >&2; exit 1; }
exec node "$root/bench/rpc.mjs" "$host"
