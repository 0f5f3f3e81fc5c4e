#!/usr/bin/env python3
# Quote flood over one control connection: EURUSD alternating between two bids, each request
# waiting for its reply. Usage: flood.py PORT SECONDS BIDLOW BIDHIGH SPREAD OUTFILE
import json, socket, struct, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
low, high, spread, out = sys.argv[3], sys.argv[4], float(sys.argv[5]), sys.argv[6]
s = socket.create_connection(("127.0.0.1", port))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
def frame(bid, i):
    ask = "%.5f" % (float(bid) + spread)
    m = json.dumps({"op": "setQuote", "symbol": "EURUSD", "bid": bid, "ask": ask, "id": i}).encode()
    return struct.pack(">I", len(m)) + m
frames = [frame(low, 0), frame(high, 0)]
def recv_exact(n):
    buf = b""
    while len(buf) < n:
        chunk = s.recv(n - len(buf))
        if not chunk: raise EOFError
        buf += chunk
    return buf
sent = 0; failed = 0
start = time.time(); last = start
with open(out, "w") as log:
    while time.time() - start < seconds:
        s.sendall(frames[sent & 1])
        (n,) = struct.unpack(">I", recv_exact(4))
        reply = recv_exact(n)
        if b'"ok":true' not in reply: failed += 1
        sent += 1
        now = time.time()
        if now - last >= 10:
            log.write("%.0f %d %d\n" % (now - start, sent, failed)); log.flush(); last = now
    log.write("end %.1f %d %d\n" % (time.time() - start, sent, failed))
