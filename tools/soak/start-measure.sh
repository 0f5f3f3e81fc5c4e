#!/usr/bin/env bash
# Starts the program of a worktree over a data folder and prints each change of the window's
# header strip with its time from the process start; the last change is the shell's tabs.
# Usage: start-measure.sh WORKTREE HOME SECONDS
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
root=$1; export SOAK_HOME=$2; secs=$3
"$here/in-ns.sh" "$here/app.sh" "$root"
taskset -c 2 "$here/in-ns.sh" python3 "$here/startprobe.py" "$(cat "$SOAK/app.start")" "$secs"
