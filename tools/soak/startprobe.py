#!/usr/bin/env python3
# Watches the window's header strip (where the shell's tabs are) from the program's start and
# prints each change with its time since the start. Usage: startprobe.py START_EPOCH SECONDS
import ctypes, sys, time, hashlib
x = ctypes.cdll.LoadLibrary("libX11.so.6")
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
x.XOpenDisplay.restype = ctypes.c_void_p; x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong; x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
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
