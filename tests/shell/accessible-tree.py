#!/usr/bin/python3
"""Prints the accessible tree of a running program, as a screen reader sees it through AT-SPI.

One JSON object per node: path (child indexes from the application), role, name, labels (the
names of the nodes it is labelled by) and page (the name of the option page it lies on).
Usage: accessible-tree.py APPLICATION-NAME [MENU-ROW=PAGE ...]
Each page is first shown by a real click (xdotool) on its row of the page list, as a user
would, so that lists filled on showing hold their rows; PAGE is the page's own name.
"""
import json
import subprocess
import sys
import time

import pyatspi


def find_application(name, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def labels_of(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def find(node, role, name):
    if node.getRoleName() == role and node.name == name:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def show_page(app, pages, menu_row, name):
    row = next((pages.getChildAtIndex(i) for i in range(pages.childCount)
                if pages.getChildAtIndex(i).name == menu_row), None)
    if row is None:
        raise SystemExit("no page-menu row %s" % menu_row)
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], check=True)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        panel = find(app, "panel", name)
        if panel is not None and panel.getState().contains(pyatspi.STATE_SHOWING):
            return
        time.sleep(0.05)
    raise SystemExit("page %s did not show" % name)


def walk(node, path, page, depth):
    role = node.getRoleName()
    # The option pages are the panels directly under the page container.
    if role == "panel" and depth == 3:
        page = node.name
    print(json.dumps({"path": path, "role": role, "name": node.name, "labels": labels_of(node), "page": page}))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, path + [i], page, depth + 1)


def main():
    app = find_application(sys.argv[1], 20)
    if app is None:
        print("no application named %s on the accessibility bus" % sys.argv[1], file=sys.stderr)
        return 1
    for page in sys.argv[2:]:
        frame = app.getChildAtIndex(0)
        pages = next(frame.getChildAtIndex(0).getChildAtIndex(i) for i in range(frame.getChildAtIndex(0).childCount)
                     if frame.getChildAtIndex(0).getChildAtIndex(i).getRoleName() == "list")
        show_page(app, pages, *page.split("=", 1))
    walk(app, [], "", 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
