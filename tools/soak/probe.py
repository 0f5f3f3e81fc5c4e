#!/usr/bin/env python3
# Clicks through a quote flood and times each click until its effect is on screen.
# The instance view and the strategies list differ in a static strip (the view's "Manual entry"
# label, the list's "Available Strategies" heading); each click (All instances in the view, the
# card's Open in the list) is timed from the X server's receipt of the press to the strip
# showing the other screen.
# Usage: probe.py learn | probe.py run SECONDS PERIOD OUTFILE
import ctypes, sys, time, json, os
from xlib import x, XImage
xt = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XDestroyImage = None
x.XFree.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]; x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None); root = x.XDefaultRootWindow(d)
STRIP = (40, 518, 260, 16)  # x, y, w, h
TARGET = {"view": (95, 111), "list": (368, 436)}  # where to click when on that screen
REF = os.path.join(os.environ.get("SOAK", "/tmp/soak"), "probe-ref.json")
def grab():
    sx, sy, w, h = STRIP
    img = x.XGetImage(d, root, sx, sy, w, h, 0xFFFFFFFF, 2)
    data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
    x.XFree(img.contents.data); x.XFree(img)
    return data
def click(at):
    xt.XTestFakeMotionEvent(d, -1, at[0], at[1], 0)
    xt.XTestFakeButtonEvent(d, 1, 1, 0)
    xt.XTestFakeButtonEvent(d, 1, 0, 0)
    x.XSync(d, 0)
if sys.argv[1] == "learn":
    refs = json.load(open(REF)) if os.path.exists(REF) else {}
    refs[sys.argv[2]] = grab().hex()
    json.dump(refs, open(REF, "w")); sys.exit(0)
refs = {k: bytes.fromhex(v) for k, v in json.load(open(REF)).items()}
def state():
    g = grab()
    for k, v in refs.items():
        if g == v: return k
    return None
seconds, period, out = float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
start = time.time()
with open(out, "w") as log:
    while time.time() - start < seconds:
        s = None; t0 = time.time()
        while s is None and time.time() - t0 < 20:
            s = state(); time.sleep(0.005) if s is None else None
        if s is None:
            log.write("%.1f unknown-screen\n" % (time.time() - start)); log.flush()
            os.system("import -window root %s/unknown-%d.png" % (os.environ.get("SOAK", "/tmp/soak"), int(time.time() - start))); time.sleep(period); continue
        other = "list" if s == "view" else "view"
        sent = time.time(); click(TARGET[s]); 
        while time.time() - sent < 180:
            if state() == other: break
            time.sleep(0.002)
        took = (time.time() - sent) * 1000
        log.write("%.1f %s->%s %.0f%s\n" % (sent - start, s, other, took, "" if state() == other else " TIMEOUT")); log.flush()
        time.sleep(max(0, period - (time.time() - sent)))
