#!/usr/bin/env bash
# Inside the namespace: the program on cores 0-1; its stdout/stderr to $logs/app.log.
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
root=$1; shift
logs=$XDG_RUNTIME_DIR/vorerev-run; mkdir -p "$logs"
cd "$root"; taskset_cpus=${SOAK_APP_CPUS:-0,1}
date +%s.%N > $SOAK/app${SOAK_TAG:+-$SOAK_TAG}.start
PATH=$here/bin:$PATH taskset -c $taskset_cpus build/release/src/Norv.Vorerev.App/Shell/vorerev "$@" >"$logs/app.log" 2>&1 &
echo $! > $SOAK/app${SOAK_TAG:+-$SOAK_TAG}.pid
