#!/usr/bin/env bash
# Every 10 s: seconds, program RSS (kB), its CPU ticks, ledger main and WAL bytes. Usage: sample.sh PID DBDIR OUT SECONDS
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
pid=$1; dir=$2; out=$3; secs=$4; t0=$(date +%s)
while kill -0 $pid 2>/dev/null && [ $(( $(date +%s) - t0 )) -le $secs ]; do
  rss=$(awk '/VmRSS/{print $2}' /proc/$pid/status)
  cpu=$(awk '{print $14+$15}' /proc/$pid/stat)
  echo "$(( $(date +%s) - t0 )) $rss $cpu $(stat -c %s $dir/state.db) $(stat -c %s $dir/state.db-wal 2>/dev/null || echo 0)" >> $out
  sleep 10
done
