#!/usr/bin/env bash
# Sets up the machine, builds Ledgora and starts it. When nothing answers on
# the portal address (127.0.0.1:3000), the local portal stand-in is started
# beside it on loopback, so that sign-in and shop creation work offline.
# Without a display, Ledgora runs headless (--serve) and prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_TESTS=OFF -DLEDGORA_BENCH=OFF

portal_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; then
  portal_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Ledgora/portal"
  mkdir -p "$portal_dir"
  chmod 700 "$portal_dir"
  build/ledgora-portal --db "$portal_dir/portal.db" --listen 127.0.0.1:3000 --open-signup &
  portal_pid=$!
  trap '[ -n "$portal_pid" ] && kill "$portal_pid" 2>/dev/null' EXIT
fi

args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args=(--serve --port 8080)
fi
build/ledgora "${args[@]}"
