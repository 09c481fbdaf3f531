#!/usr/bin/env bash
# Runs a command while the machine is busy: twice as many processes as cores
# spin for as long as it runs, and are stopped when it ends, also when it
# fails or is interrupted. The test suite must pass like this, as it must on
# a machine shared with other builds.
#   scripts/under_load.sh ./test.sh
# VELK_LOAD=<n> sets the number of busy processes (default: 2 per core).
# Exit code: the command's.
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi
busy=${VELK_LOAD:-$(($(nproc) * 2))}
pids=()
stop_load() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pids=()
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq "$busy"); do
  # A shell that only loops: one process busy on a core, nothing written.
  bash -c 'while :; do :; done' &
  pids+=($!)
done
echo "under_load: $busy busy processes on $(nproc) cores" >&2
"$@"
rc=$?
stop_load
exit $rc
