#!/usr/bin/python3
"""Checks the accessibility tree of a running program through AT-SPI.

    atspi_check.py --pid PID            reads one screen name a line on standard input
    atspi_check.py --pid PID --once NAME

For each screen name it walks the showing part of the program's tree and prints one line per
problem, then a summary line, then a line holding only "end". A problem is:
  - an interactive element (button, field, switch, tab, list item, dialog, anything that takes
    the focus) without a name, neither its own nor through a labelled-by relation;
  - an interactive element whose role says nothing (unknown, filler, panel, ...);
  - an image or icon in the tree without a name (decorative ones belong out of the tree);
  - a name made only of icon-font glyphs (private-use characters);
  - a screen without a heading.
A screen name that starts with "-" is checked without the heading rule (a dialog or sheet over
a page whose heading is covered). The exit code of --once is 1 when it found a problem.
"""

import argparse
import sys

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_LINK, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_DIALOG,
    pyatspi.ROLE_ALERT, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PUSH_BUTTON_MENU,
}
# Roles that tell a screen reader nothing about what the element does.
GENERIC = {
    pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL,
    pyatspi.ROLE_REDUNDANT_OBJECT, pyatspi.ROLE_EXTENDED,
}
IMAGES = {pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON}
MAX_DEPTH = 80


def is_glyphs_only(text):
    return bool(text) and all(0xE000 <= ord(c) <= 0xF8FF or c.isspace() for c in text)


def labelled_by_name(acc):
    try:
        for relation in acc.getRelationSet():
            if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                continue
            for i in range(relation.getNTargets()):
                name = (relation.getTarget(i).name or "").strip()
                if name:
                    return name
    except Exception:  # a relation to an element that is already gone
        pass
    return ""


def describe(acc, name):
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        where = f" at {box.x},{box.y} {box.width}x{box.height}"
    except Exception:
        where = ""
    return f'{acc.getRoleName()} "{name}"{where}'


class Tree:
    def __init__(self, acc):
        self.controls = 0
        self.headings = []
        self.problems = []
        self.walk(acc, [], 0)

    def walk(self, acc, trail, depth):
        if acc is None or depth > MAX_DEPTH:
            return
        try:
            states = acc.getState()
            role = acc.getRole()
            name = (acc.name or "").strip()
            count = acc.childCount
        except Exception:  # an element that went away while it was read
            return
        if role != pyatspi.ROLE_APPLICATION and role != pyatspi.ROLE_FRAME and not (
                states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)):
            return
        self.check(acc, role, states, name, trail)
        here = trail + [name or acc.getRoleName()]
        for i in range(count):
            try:
                child = acc.getChildAtIndex(i)
            except Exception:
                continue
            self.walk(child, here, depth + 1)

    def check(self, acc, role, states, name, trail):
        where = " > ".join(t for t in trail[-3:] if t)
        if role == pyatspi.ROLE_HEADING and name:
            self.headings.append(name)
        if is_glyphs_only(name):
            self.problems.append(f"icon glyphs read as a name: {describe(acc, name)} in {where}")
        if role in IMAGES and not name:
            self.problems.append(f"unnamed image (hide it or name it): {describe(acc, name)} in {where}")
        editable_text = role == pyatspi.ROLE_TEXT and states.contains(pyatspi.STATE_EDITABLE)
        interactive = role in INTERACTIVE or editable_text or states.contains(pyatspi.STATE_FOCUSABLE)
        if not interactive:
            return
        self.controls += 1
        if role in GENERIC:
            self.problems.append(f"no role: {describe(acc, name)} in {where}")
        if not name and not labelled_by_name(acc):
            self.problems.append(f"no name: {describe(acc, name)} in {where}")


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def check_screen(pid, screen, out):
    needs_heading = not screen.startswith("-")
    screen = screen.lstrip("-")
    app = find_app(pid)
    if app is None:
        out.write(f"  FAIL {screen}: no application with pid {pid} on the accessibility bus\n")
        return False
    tree = Tree(app)
    problems = list(tree.problems)
    if needs_heading and not tree.headings:
        problems.append("no heading: the screen's title is not exposed as a heading")
    for problem in problems:
        out.write(f"  FAIL {screen}: {problem}\n")
    headings = ", ".join(f'"{h}"' for h in tree.headings) or "none"
    out.write(f"  a11y {screen}: {tree.controls} controls, headings {headings}, {len(problems)} problems\n")
    return not problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--once")
    parser.add_argument("--reply-limit-ms", type=int, help="how long to wait for each answer of the application")
    args = parser.parse_args()
    if args.reply_limit_ms:
        from gi.repository import Atspi
        Atspi.set_timeout(args.reply_limit_ms, max(15000, args.reply_limit_ms))
    if args.once is not None:
        ok = check_screen(args.pid, args.once, sys.stdout)
        print("end", flush=True)
        return 0 if ok else 1
    for line in sys.stdin:
        screen = line.strip()
        if not screen:
            continue
        check_screen(args.pid, screen, sys.stdout)
        print("end", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
