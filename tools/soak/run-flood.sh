#!/usr/bin/env bash
# The quote flood with clicks timed through it, then the window's close during the flood.
# Both servers' control channels are driven over one connection each; the drivers, the sampler
# and the probe run on core 2 (the program on cores 0-1, see app.sh). Files go to $SOAK:
# TAG-probe.txt (one line per click: time, screens, milliseconds until the screen changed),
# TAG-sample.txt (every 10 s: seconds, resident kB, CPU ticks, ledger and log bytes),
# TAG-fa.txt/TAG-fb.txt (quotes sent), TAG-close.txt (close to exit).
# Usage: run-flood.sh TAG SECONDS
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
tag=$1; secs=$2; cd "$SOAK"
pid=$(cat app.pid); dir=$(dirname "$(find "${SOAK_HOME:-$SOAK/home}" -name state.db | head -1)")
rm -f "$tag"-*.txt
taskset -c 2 "$here/sample.sh" "$pid" "$dir" "$tag-sample.txt" $((secs + 200)) &
sampler=$!
taskset -c 2 "$here/in-ns.sh" python3 "$here/flood.py" 44311 $((secs + 200)) 1.10000 1.10003 0.00012 "$tag-fa.txt" &
fa=$!
taskset -c 2 "$here/in-ns.sh" python3 "$here/flood.py" 44312 $((secs + 200)) 1.10000 1.10003 0.00012 "$tag-fb.txt" &
fb=$!
taskset -c 2 "$here/in-ns.sh" python3 "$here/probe.py" run "$secs" 3 "$tag-probe.txt"
win=$("$here/in-ns.sh" xdotool search --pid "$pid" --onlyvisible --name . | head -1)
t0=$(date +%s.%N)
"$here/in-ns.sh" python3 "$here/wmclose.py" "$win"
while kill -0 "$pid" 2>/dev/null; do
  sleep 0.02
  if (( $(echo "$(date +%s.%N) - $t0 > 180" | bc) )); then echo "close: not ended after 180 s" >> "$tag-close.txt"; break; fi
done
echo "close to exit: $(echo "$(date +%s.%N) - $t0" | bc) s" >> "$tag-close.txt"
kill $fa $fb $sampler 2>/dev/null
wait 2>/dev/null
