#!/usr/bin/env bash
# Runs a command on a bare X server after creating the window-manager atoms
# that the framework's X11 code uses without checking they exist; a server
# with no window manager lacks them and Xlib kills the process (BadAtom).
set -euo pipefail
for atom in _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN \
            WM_STATE WM_CHANGE_STATE _NET_WM_PING WM_TAKE_FOCUS WM_DELETE_WINDOW WM_PROTOCOLS; do
    xprop -root -f "PN_$atom" 32a -set "PN_$atom" "$atom"
done
exec "$@"
