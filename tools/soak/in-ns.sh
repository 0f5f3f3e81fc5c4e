#!/usr/bin/env bash
# Runs a command inside a holder's network namespace, with that run's folders and display.
# SOAK_TAG picks the set: none (display :57) or another tag (display :58); SOAK_DISPLAY overrides
# the display, so two runs on one machine need not share one.
here=$(cd "$(dirname "$0")" && pwd); SOAK=${SOAK:-/tmp/soak}; export SOAK; mkdir -p "$SOAK"
tag=${SOAK_TAG:-}
if [ -z "$tag" ]; then NSPID=$(cat $SOAK/ns.pid); disp=:57; base=$SOAK/home; run=$SOAK/run
else NSPID=$(cat $SOAK/ns-$tag.pid); disp=:58; base=$SOAK/home-$tag; run=$SOAK/run-$tag; fi
disp=${SOAK_DISPLAY:-$disp}
export HOME=${SOAK_HOME:-$base} XDG_DATA_HOME=${SOAK_HOME:-$base}/data XDG_RUNTIME_DIR=$run DISPLAY=$disp
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
exec nsenter -t "$NSPID" -n -- "$@"
