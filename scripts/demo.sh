#!/usr/bin/env bash
# Runs assetsync twice against the simulators seeded with sim/scenarios/demo.json: the first run
# creates organisations and assets, the second finds everything in place and only updates.
# `make demo` builds the release binaries first; BUILD_DIR picks another build.
set -euo pipefail

cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build/release}"
sim="$build/sim/tool/assetsync-sim"
job="$build/src/assetsync"

for binary in "$sim" "$job"; do
  if [ ! -x "$binary" ]; then
    echo "demo: $binary is missing; build it with 'make demo'" >&2
    exit 1
  fi
done

exec "$sim" run --scenario sim/scenarios/demo.json --runs 2 --dump "$build/demo-state.json" \
  -- "$job"
