"""The cardbench window as a screen reader meets it: real key presses and
mouse clicks on the X server (xdotool), and every reading through AT-SPI
only. The stand-in's timer raises interrupts and port 1F counts them; a
watch on 0+1F>00 must be read out with a value and a change count that grow.

Run by watch_screen_reader.sh, which provides the X server, the window
manager, a private session bus and the accessibility bus.
Usage: watch_screen_reader.py CARDBENCH_PROGRAM
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED: " + message, flush=True)
    return condition


ON_FAILURE = None


def fail_now(message):
    print("FAILED: " + message, flush=True)
    if ON_FAILURE:
        ON_FAILURE()
    sys.exit(1)


def wait_for(what, find, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        found = find()
        if found:
            return found
        if time.monotonic() > deadline:
            fail_now("timed out waiting for " + what)
        time.sleep(0.2)


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []


def walk(node, depth=0):
    """Every accessible under node (the node included), depth first."""
    if node is None or depth > 40:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def name(node):
    try:
        return node.get_name() or ""
    except GLib.Error:
        return ""


def role(node):
    try:
        return node.get_role()
    except GLib.Error:
        return None


def application(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                # Every reading goes to the program, never to a cache.
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        except GLib.Error:
            continue
    return None


def find(app, wanted_name, roles=None):
    for node in walk(app):
        if name(node) == wanted_name and (roles is None or role(node) in roles):
            return node
    return None


def top_level(app, wanted_name):
    """A window of the program: a child of the application itself."""
    for window in children(app):
        if name(window) == wanted_name:
            return window
    return None


def item_names(list_node):
    """What the reader says for each line of a list."""
    return [name(item) for item in children(list_node)
            if role(item) in (Atspi.Role.LIST_ITEM, Atspi.Role.TABLE_CELL)]


def centre(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def click(node, button="1"):
    x, y = centre(node)
    xdotool("mousemove", str(x), str(y), "click", button)


def type_line(edit, text):
    click(edit)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "30", text)
    xdotool("key", "Return")


SENTENCE = re.compile(r"^0\+1F>([0-9A-F]{2}), bits ([01]{4} [01]{4}), (\d+) changes?$")


def main():
    program = sys.argv[1]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    environment.pop("QT_QPA_PLATFORM", None)
    cardbench = subprocess.Popen([program], env=environment)
    try:
        run(cardbench.pid)
    finally:
        cardbench.terminate()
        try:
            cardbench.wait(10)
        except subprocess.TimeoutExpired:
            cardbench.kill()
            cardbench.wait()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        sys.exit(1)
    print("the screen reader read the window and the watch change")


def outline(app):
    """The accessible tree, for the log of a failed run."""
    def lines(node, depth):
        if depth > 12:
            return
        yield "  " * depth + "%s %r" % (role(node).value_nick if role(node) else "?", name(node))
        for child in children(node):
            yield from lines(child, depth + 1)
    return "\n".join(lines(app, 0))


def run(pid):
    app = wait_for("cardbench on the accessibility bus", lambda: application(pid))
    global ON_FAILURE
    ON_FAILURE = lambda: print(outline(app), flush=True)
    wait_for("the MainForm window", lambda: find(app, "MainForm"))

    # The card list as the stand-in fills it: one readable line per card.
    cards = wait_for("the card list", lambda: find(app, "Cards", (Atspi.Role.LIST, Atspi.Role.TABLE)))
    card_lines = wait_for("lines in the card list", lambda: item_names(cards))
    check(all(line.strip() for line in card_lines), "card list lines without text: %r" % card_lines)
    print("card list:", card_lines, flush=True)
    # The memo and the waits' caption, by their text.
    results = find(app, "Results", (Atspi.Role.TEXT,))
    check(results is not None and "2 cards detected" in results.get_text(0, -1),
          "the Results memo does not read out the card count")
    check(find(app, "No Waiting", (Atspi.Role.LABEL,)) is not None, "the waits' caption is not readable")

    # Typed with real keys: start the timer, then read the interrupt count.
    edit = find(app, "Port command", (Atspi.Role.TEXT, Atspi.Role.ENTRY))
    if edit is None:
        fail_now("no Port command edit")
    history = find(app, "Command history", (Atspi.Role.LIST, Atspi.Role.TABLE))
    if history is None:
        fail_now("no Command history list")
    type_line(edit, "0+1B<05")
    type_line(edit, "0+1F>00")
    lines = wait_for("the two answers in the history",
                     lambda: (lambda names: names if len(names) >= 2 else None)(item_names(history)))
    print("history:", lines, flush=True)
    check(lines[0] == "0+1B<05", "the history's first line reads %r" % lines[0])
    check(re.fullmatch(r"0\+1F>[0-9A-F]{2}", lines[1]) is not None,
          "the history's second line reads %r" % lines[1])

    # Its context menu with a right click on that line, and Watch by its key.
    read_line = [item for item in children(history) if name(item).startswith("0+1F>")]
    if not read_line:
        fail_now("no 0+1F> line among the history's accessible items")
    # Qt keeps popup menus out of the tree: a reader hears of the menu's
    # items through focus events, as here once Down selects the first.
    focused = []
    listener = Atspi.EventListener.new(
        lambda event: focused.append((role(event.source), name(event.source))) if event.detail1 else None)
    listener.register("object:state-changed:focused")
    click(read_line[0], "3")
    time.sleep(0.5)
    xdotool("key", "Down")
    context = GLib.MainContext.default()

    def menu_item_heard():
        while context.iteration(False):
            pass
        return (Atspi.Role.MENU_ITEM, "Watch") in focused

    wait_for("the history menu's Watch item read out", menu_item_heard, timeout=10)
    listener.deregister("object:state-changed:focused")
    xdotool("key", "Return")

    watch = wait_for("the Watch window", lambda: top_level(app, "Watch"))
    rows = wait_for("the Watched reads list",
                    lambda: find(watch, "Watched reads", (Atspi.Role.LIST, Atspi.Role.TABLE)))
    check(find(watch, "Interval in milliseconds") is not None, "no readable interval control")

    # The column titles are the table's header, read as such.
    header_role = getattr(Atspi.Role, "TABLE_COLUMN_HEADER", getattr(Atspi.Role, "COLUMN_HEADER", None))
    headers = [name(node) for node in children(rows) if role(node) == header_role]
    check(headers == ["Read", "Value", "Bits", "Changes"], "the column headers read %r" % headers)

    # One row of four cells: its first reads the whole row as one sentence,
    # the others their column's text of the same reading.
    def row_sentence():
        names = item_names(rows)
        if len(names) != 4 or not SENTENCE.match(names[0]):
            return None
        match = SENTENCE.match(names[0])
        if names[1:] != [match.group(1), match.group(2), match.group(3)]:
            return None  # read between two updates of the row
        return names[0]

    first = wait_for("a read row in the Watch window", row_sentence, timeout=10)
    time.sleep(1.5)
    # The row changes many times a second: a look may fall between two of
    # its cells' updates, so the next whole reading is taken.
    second = wait_for("a whole reading of the row after the pause", row_sentence, timeout=10)
    print("watch row, then 1.5 s later:", repr(first), repr(second), flush=True)
    check(second != first, "the row's sentence did not change: %r" % first)
    check(int(SENTENCE.match(second).group(3)) > int(SENTENCE.match(first).group(3)),
          "the change count did not grow: %r, then %r" % (first, second))


if __name__ == "__main__":
    main()
