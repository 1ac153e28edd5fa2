#!/usr/bin/python3
"""Reads the calculator's window through the AT-SPI accessibility bus, as a screen reader
does: waits for the application, prints its tree, checks every control's name, role and
states, each button's key bindings and where the focus is, then fills in the gross salary
and presses Calculate through the bus alone and reads the results back. Exits non-zero on
the first wrong answer.

Debian's pyatspi, so run it with /usr/bin/python3."""
import sys
import time

import pyatspi

DEADLINE_SECONDS = 20
CAPTION = "Talvex Withholding Tax 2015"
HINT_COPY = "Click to copy single value to clipboard."

# name -> (read-only, description)
EDIT_BOXES = {
    "Gross Salary": (False, "Enter total salary for pay period."),
    "Other/Misc": (False, "Enter other or misc pay adjustments."),
    "Withholding": (True, HINT_COPY),
    "SS Tax": (True, HINT_COPY),
    "Medicare": (True, HINT_COPY),
    "Net Salary": (True, HINT_COPY),
    "Dependents": (False, "Enter any additional dependents."),
}
# name -> the key bindings of its press action, as the bus gives them (";" between keys)
BUTTONS = {
    "Calculate": "Alt+A",
    "Clear": "Alt+L",
    "Copy": "Alt+C",
    "Help": "F1;Alt+H",
    "Exit": "Ctrl+Q;Alt+X",
    "Talvex Home": "",
    "Social Security is 6.2%. Click to Toggle": "",
}
CHOICES = ["Weekly", "BiWeekly", "SemiMonthly", "Monthly", "Single", "Married"]

failures = []


def check(what, expected, actual):
    if expected != actual:
        failures.append(what)
        print("FAIL %s\n  expected: %r\n  actual:   %r" % (what, expected, actual))


def wait_for(what, condition):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    print("FAIL waited %d s for %s" % (DEADLINE_SECONDS, what))
    sys.exit(1)


def window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "Payroll":
            continue
        for child in app:
            if child is not None and child.name == CAPTION and child.childCount > 0:
                return child
    return None


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def descendants(node):
    for child in node:
        yield child
        yield from descendants(child)


def dump(node, depth=0):
    shown = sorted(states(node) & {"editable", "read only", "focusable", "focused",
                                   "checked", "selected"})
    line = "%s%s %r" % ("  " * depth, node.getRoleName(), node.name)
    value = text_of(node)
    if value is not None and node.getRoleName() == "text":
        line += " value=%r" % value
    if node.description:
        line += " description=%r" % node.description
    if shown:
        line += " [%s]" % ", ".join(shown)
    print(line)
    for child in node:
        dump(child, depth + 1)


def by_name(frame, role):
    return {n.name: n for n in descendants(frame) if n.getRoleName() == role}


def main():
    frame = wait_for("the window on the accessibility bus", window)
    wait_for("the focus in the window",
             lambda: any("focused" in states(n) for n in descendants(frame)))
    dump(frame.getApplication())

    check("the window's role", "frame", frame.getRoleName())
    boxes = by_name(frame, "text")
    check("the edit boxes, by name", sorted(EDIT_BOXES), sorted(boxes))
    for name, (read_only, description) in EDIT_BOXES.items():
        box = boxes.get(name)
        if box is None:
            continue
        check(name + " is read-only", read_only, "read only" in states(box))
        check(name + " is focusable", True, "focusable" in states(box))
        check(name + " description", description, box.description)
        labels = [t for r in box.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for t in [r.getTarget(i) for i in range(r.getNTargets())]]
        check(name + " is labelled by its caption", [name], [t.name for t in labels])
    starts = {"Gross Salary": "0.00", "Other/Misc": "0.00", "Dependents": "1"}
    for name, value in starts.items():
        check(name + " start value", value, text_of(boxes[name]))
    for name in ("Withholding", "SS Tax", "Medicare", "Net Salary"):
        check(name + " start value", "  0.00", text_of(boxes[name]))

    buttons = by_name(frame, "push button")
    check("the buttons, by name", sorted(BUTTONS), sorted(buttons))
    for name, keys in BUTTONS.items():
        if name not in buttons:
            continue
        action = buttons[name].queryAction()
        press = [i for i in range(action.nActions) if action.getName(i) == "Press"]
        check(name + " can be pressed", 1, len(press))
        if press:
            check(name + " key bindings", keys, action.getKeyBinding(press[0]))
    choices = by_name(frame, "radio button")
    check("the choices, by name", sorted(CHOICES), sorted(choices))
    check("Weekly is checked", True, "checked" in states(choices["Weekly"]))
    check("Single is checked", True, "checked" in states(choices["Single"]))
    check("the groups, by name", ["Period", "Status"], sorted(by_name(frame, "panel")))
    check("the labels, by name", sorted(EDIT_BOXES), sorted(by_name(frame, "label")))

    # The first box has the focus with its whole text selected, so typing replaces it.
    gross = boxes["Gross Salary"]
    check("the gross salary box has the focus", True, "focused" in states(gross))
    text = gross.queryText()
    selections = [tuple(text.getSelection(i)) for i in range(text.getNSelections())]
    check("the gross salary text is selected", [(0, 4)], selections)

    # A user of a screen reader or a switch device works the window through the bus alone.
    boxes["Gross Salary"].queryEditableText().setTextContents("900")
    action = buttons["Calculate"].queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "Press"))
    expected = {"Withholding": "-113.87", "SS Tax": "-55.80", "Medicare": "-13.05",
                "Net Salary": "717.28"}
    wait_for("the results of 900 on the bus",
             lambda: all(text_of(boxes[n]) == v for n, v in expected.items()))

    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
