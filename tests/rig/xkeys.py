#!/usr/bin/python3
"""Presses or lets go of a key on the rig's X display, as a user's hand does:
the key is held for every program on the display, Wine's key state
included, until it is let go (SendInput from a Windows program holds it for
Wine only, and Wine forgets it when a window takes the focus).

    xkeys.py down|up <keysym> [<file written once the display has it>]

Keysyms as X names them: Alt_L, Shift_L, Control_L, Super_L. A Windows
program of the rig runs this by its Z: path; Wine does not hand back the
exit code, so it waits for the file instead."""
import ctypes
import sys


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ('down', 'up'):
        print(__doc__)
        return 2
    x11 = ctypes.CDLL('libX11.so.6')
    xtst = ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        print('no display')
        return 1
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(sys.argv[2].encode()))
    if not keycode:
        print('no key %s on the display' % sys.argv[2])
        x11.XCloseDisplay(display)
        return 1
    xtst.XTestFakeKeyEvent(display, keycode, 1 if sys.argv[1] == 'down' else 0, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    if len(sys.argv) > 3:
        open(sys.argv[3], 'w').close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
