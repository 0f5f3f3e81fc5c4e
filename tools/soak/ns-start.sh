#!/usr/bin/env bash
# Starts a process that holds a private network namespace with loopback up (the fixed ports of
# the stand-in servers then clash with no one else's); its pid goes to $SOAK/ns[-TAG].pid.
SOAK=${SOAK:-/tmp/soak}; mkdir -p "$SOAK"
unshare -n bash -c 'ip link set lo up; exec sleep infinity' &
echo $! > "$SOAK/ns${SOAK_TAG:+-$SOAK_TAG}.pid"
