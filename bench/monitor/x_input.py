#!/usr/bin/env python3
"""Presses keys (X keysym names) and clicks (click:X,Y) on the X display in
$DISPLAY through the XTEST extension, for the window benchmark."""
import ctypes, sys, time
x = ctypes.CDLL('libX11.so.6'); t = ctypes.CDLL('libXtst.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
d = x.XOpenDisplay(None)
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
for arg in sys.argv[1:]:
    if arg.startswith('click:'):
        px, py = map(int, arg[6:].split(','))
        t.XTestFakeMotionEvent(d, -1, px, py, 0); x.XFlush(d); time.sleep(0.2)
        t.XTestFakeButtonEvent(d, 1, 1, 0); t.XTestFakeButtonEvent(d, 1, 0, 0)
    else:
        kc = x.XKeysymToKeycode(d, x.XStringToKeysym(arg.encode()))
        t.XTestFakeKeyEvent(d, kc, 1, 0); t.XTestFakeKeyEvent(d, kc, 0, 0)
    x.XFlush(d)
    x.XSync(d, 0)
    # When the event left us, for a caller that times what it caused.
    print("sent", time.time_ns(), flush=True)
    time.sleep(0.3)
