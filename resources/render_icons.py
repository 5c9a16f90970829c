#!/usr/bin/env python3
"""Renders icons/vellmark-N.png from vellmark.svg with the system's librsvg
(Debian's librsvg2-2, which the desktop already has). Run after editing the
drawing; the PNGs are checked in so that a build needs no SVG renderer."""
import ctypes
import os

here = os.path.dirname(os.path.abspath(__file__))
rsvg = ctypes.CDLL("librsvg-2.so.2")
cairo = ctypes.CDLL("libcairo.so.2")
rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
cairo.cairo_image_surface_create.restype = ctypes.c_void_p
cairo.cairo_create.restype = ctypes.c_void_p
cairo.cairo_create.argtypes = [ctypes.c_void_p]
cairo.cairo_scale.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]

handle = rsvg.rsvg_handle_new_from_file(os.path.join(here, "vellmark.svg").encode(), None)
if not handle:
    raise SystemExit("cannot read vellmark.svg")
for size in (16, 32, 48, 64, 128, 256):
    surface = cairo.cairo_image_surface_create(0, size, size)  # ARGB32
    cr = cairo.cairo_create(surface)
    cairo.cairo_scale(cr, size / 256.0, size / 256.0)
    if not rsvg.rsvg_handle_render_cairo(handle, cr):
        raise SystemExit("cannot render vellmark.svg")
    cairo.cairo_surface_write_to_png(surface, os.path.join(here, "icons", f"vellmark-{size}.png").encode())
    cairo.cairo_destroy(cr)
    cairo.cairo_surface_destroy(surface)
