#!/usr/bin/env python3
# Watches the window's header strip (where the shell's tabs are) from the program's start and
# prints each change with its time since the start. Usage: startprobe.py START_EPOCH SECONDS
import ctypes, sys, time, hashlib
from xlib import x, XImage
x.XFree.argtypes = [ctypes.c_void_p]
d = None
while d is None:
    d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
start, seconds = float(sys.argv[1]), float(sys.argv[2])
last = None
while time.time() - start < seconds:
    img = x.XGetImage(d, root, 150, 10, 400, 36, 0xFFFFFFFF, 2)
    h = hashlib.md5(ctypes.string_at(img.contents.data, img.contents.bytes_per_line * 36)).hexdigest()[:8]
    x.XFree(img.contents.data); x.XFree(img)
    if h != last:
        print("%.3f %s" % (time.time() - start, h), flush=True); last = h
    time.sleep(0.01)
