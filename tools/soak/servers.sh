#!/usr/bin/env bash
# Inside the namespace: Xvfb and the stand-in servers as scripts/run starts them, on core 2
# (SOAK_SRV_CPUS).
# Usage: servers.sh BUILD_ROOT (a worktree)
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
root=$1
logs=$XDG_RUNTIME_DIR/vorerev-run; mkdir -p "$logs"
cd "$root"
taskset -c ${SOAK_SRV_CPUS:-2} Xvfb $DISPLAY -screen 0 1280x900x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
echo $! > $SOAK/xvfb${SOAK_TAG:+-$SOAK_TAG}.pid
taskset -c ${SOAK_SRV_CPUS:-2} build/release/tools/backend/local-backend --port 8081 --page-port 3000 --ws-port 8082 \
  --broker-directory scripts/run.d/brokers.json >"$logs/backend.log" 2>&1 &
echo $! > $SOAK/backend${SOAK_TAG:+-$SOAK_TAG}.pid
taskset -c ${SOAK_SRV_CPUS:-2} build/release/tools/trade-server/trade-server scripts/run.d/trade-server-a.json >"$logs/trade-server-a.log" 2>&1 &
echo $! > $SOAK/tsa${SOAK_TAG:+-$SOAK_TAG}.pid
taskset -c ${SOAK_SRV_CPUS:-2} build/release/tools/trade-server/trade-server scripts/run.d/trade-server-b.json >"$logs/trade-server-b.log" 2>&1 &
echo $! > $SOAK/tsb${SOAK_TAG:+-$SOAK_TAG}.pid
sleep 1
