#!/usr/bin/env bash
# After a restart (the instance ended by it): English, Strategies, "Start new with same config",
# through the wizard to Start, and the new instance's view opened.
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
U=$here/ui.sh
$U click 1063 28; sleep 1; $U click 950 99; sleep 1.5
$U click 289 28; sleep 3; $U click 228 453; sleep 3
for i in 1 2 3 4; do $U click 1200 789; sleep 2; done
$U click 1200 789; sleep 4
$U click 368 453; sleep 3
