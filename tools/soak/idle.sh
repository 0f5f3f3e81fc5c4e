#!/usr/bin/env bash
# CPU of the running program over a window, in % of one core, and the frames it drew (buffer
# swaps counted with a uprobe, where perf can place one; the probe is removed after).
# Usage: idle.sh PID SECONDS
pid=$1; secs=${2:-30}; hz=$(getconf CLK_TCK)
glx=$(ls /usr/lib/x86_64-linux-gnu/libGLX.so.0.* 2>/dev/null | head -1)
probe=""
if command -v perf >/dev/null && [ -n "$glx" ] && perf probe -q -x "$glx" glXSwapBuffers 2>/dev/null; then
  probe=probe_libGLX:glXSwapBuffers
fi
a=$(awk '{print $14+$15}' /proc/$pid/stat); t0=$(date +%s.%N)
if [ -n "$probe" ]; then
  frames=$(perf stat -x, -e $probe -p $pid -- sleep $secs 2>&1 >/dev/null | awk -F, '/glXSwap/{print $1}')
  perf probe -q -d "$probe"
else
  sleep $secs
fi
b=$(awk '{print $14+$15}' /proc/$pid/stat); t1=$(date +%s.%N)
echo "cpu $(echo "scale=1; 100*($b-$a)/$hz/($t1-$t0)" | bc)% of one core over $secs s${frames:+, $frames frames ($(echo "scale=2; $frames/($t1-$t0)" | bc)/s)}"
