#!/usr/bin/env bash
# Drives a freshly started program (a new data folder) to a signed-in shell in English with both
# demo accounts bound and a manual-entry EURUSD instance started, its view open.
# Coordinates are those of the 1280x820 window under Xvfb. Usage: setup.sh
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
set -e
U=$here/ui.sh; X="$here/in-ns.sh xdotool"
# Sign in: the button opens the approval page (a stand-in xdg-open writes its address down).
: > $SOAK/opened.txt
for i in $(seq 1 60); do
  $U click 505 490; sleep 1
  [ -s $SOAK/opened.txt ] && break
done
code=$(tail -1 $SOAK/opened.txt | sed 's/.*code=//')
$here/in-ns.sh curl -s -o /dev/null -d code=$code -d decision=approve http://127.0.0.1:3000/device/auth
sleep 5
$U click 1063 28; sleep 1; $U click 950 99; sleep 1.5           # English
bind() {  # option row y, login, password
  $U click 148 788; sleep 2; $U click 640 440; sleep 1; $U type Simulator; sleep 2
  $U click 450 $1; sleep 1
  $U click 516 503; $U key ctrl+a; $U type $2
  $U click 742 505; $U key ctrl+a; $U type $3; sleep 0.5
  $U click 810 567; sleep 5; $U click 820 629; sleep 3
}
bind 525 1001 demo-1001
bind 571 1002 demo-1002
$U click 289 28; sleep 3; $U click 198 589; sleep 3                   # Strategies, Configure
$U click 615 374; sleep 1.5; $U click 600 417; sleep 1.5              # leg A account
$U click 1014 374; sleep 1.5; $U click 1000 451; sleep 1.5            # leg B account
$U click 502 439; sleep 1; $U type EUR; sleep 1.5; $U click 468 523; sleep 1.5
$U click 900 439; sleep 1; $U type EUR; sleep 1.5; $U click 867 523; sleep 1.5
$U click 1200 789; sleep 2                                           # Entry
$X mousemove 780 500 click --repeat 10 5; sleep 1; $U click 848 399; sleep 1   # Manual entry
for i in 1 2 3; do $U click 1200 789; sleep 2; done                   # to Review
$U click 1200 789; sleep 4                                           # Sign & start
$U click 368 453; sleep 3                                            # Open the view
