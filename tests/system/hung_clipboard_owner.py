#!/usr/bin/python3
"""A clipboard owner that never answers: takes the CLIPBOARD selection, takes it back at
once whenever another program takes it, and ignores every request for its content.
Prints "owner" each time it holds the clipboard, so the caller can wait for it."""
import sys

from Xlib import X, display

screen_display = display.Display()
clipboard = screen_display.intern_atom("CLIPBOARD")
window = screen_display.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)


def take():
    window.set_selection_owner(clipboard, X.CurrentTime)
    if screen_display.get_selection_owner(clipboard) == window:
        print("owner", flush=True)


take()
while True:
    event = screen_display.next_event()
    if event.type == X.SelectionClear:
        take()
    # SelectionRequest: never answered.
