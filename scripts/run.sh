#!/usr/bin/env bash
# Sets up the machine, builds Ledgora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_TESTS=OFF
exec build/ledgora "$@"
