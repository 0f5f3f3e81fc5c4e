#!/usr/bin/env bash
# ui.sh click X Y | shot NAME | type TEXT | key KEY
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
X="$here/in-ns.sh xdotool"
case $1 in
  click) $X mousemove $2 $3 click 1 ;;
  shot) $here/in-ns.sh import -window root $SOAK/$2.png ;;
  type) $X type --delay 30 "$2" ;;
  key) $X key $2 ;;
esac
