"""Reads the running program over AT-SPI as a screen reader does and checks what it finds.

Run by accessibility.sh with Debian's /usr/bin/python3 inside the check's own D-Bus session:
    accessibility.py PID CLIENT_X CLIENT_Y
PID is the program's, CLIENT_X/Y the screen position of its client area. Prints one line per
check ("ok: ..." or "FAIL: ...") and ends with 1 if any failed.
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

CAPTION = "JTX - topení  DEMO"
REPORT_CAPTION = "JTX-topení"
H1 = "čerpadlo č.1 - ovládání frekvenčním měničem 0 - 100%"
H2 = "čerpadlo č.2 - ovládání zapnuto/vypnuto"
H3 = "čerpadlo č.3 - ovládání zapnuto/vypnuto"
H4 = "regulační ventil topné větve"
H5 = "frekvenční měnič čerpadla č.1"
H6 = "zadej teplotu v rozmezí 15 až 25stC"
FLOW = "průtok v procentech; hodnotu přepisuje program, co do pole napíšete, se nepoužije"
SPEED = "otáčky čerpadla č.1 v procentech, řídí je frekvenční měnič"

R = Atspi.Role
# The client area's children in reading order: role, name, description, value text: a text the
# value must read as, "%" for a percentage that matches the numeric value, or a set of texts.
EXPECTED = [
    (R.TEXT, "Čerpadlo 1", H1, {"zapnuto", "vypnuto"}),
    (R.PROGRESS_BAR, "Čerpadlo 1, otáčky", SPEED, "%"),
    (R.IMAGE, "Frekvenční měnič čerpadla 1", H5, None),
    (R.TEXT, "Čerpadlo 2", H2, {"zapnuto", "vypnuto"}),
    (R.TEXT, "Čerpadlo 3", H3, {"zapnuto", "vypnuto"}),
    (R.TEXT, "Průtok", FLOW, None),
    (R.LABEL, "Průtok v procentech", "", {"%"}),
]
for branch in (1, 2, 3):
    EXPECTED += [
        (R.PROGRESS_BAR, f"Ventil větve {branch}", H4, "%"),
        (R.TEXT, f"Cílová teplota větve {branch}", H6, {"20"}),
        (R.LABEL, f"Cílová teplota větve {branch} ve stupních Celsia", "", {"stC"}),
    ]
for caption in ("PÁRA", "KONDENZÁT", "VÝSTUP", "VSTUP", "SNÍMAČ"):
    EXPECTED.append((R.LABEL, caption, "", {caption}))

# Client-area points and what a pointer there finds ("" for the client area itself).
HITS = [
    ((300, 180), "Ventil větve 1", "a valve gauge"),
    ((100, 196), "Čerpadlo 1", "pump 1"),
    ((112, 196), "Čerpadlo 1, otáčky", "the column pump 1's gauge covers"),
    ((180, 196), "Čerpadlo 2", "pump 2's gauge, folded into the pump"),
    ((370, 250), "Cílová teplota větve 1", "a target box"),
    ((395, 252), "Cílová teplota větve 1 ve stupních Celsia", "its unit"),
    ((88, 190), "", "the end of a bevel line over pump 1"),
    ((450, 400), "", "the bare schematic"),
]

failed = 0


def check(what, condition):
    global failed
    if condition:
        print(f"ok: {what}", flush=True)
    else:
        failed += 1
        print(f"FAIL: {what}", flush=True)
    return condition


def states(acc):
    return set(acc.get_state_set().get_states())


def text_of(acc):
    if "Text" not in acc.get_interfaces():
        return None
    return Atspi.Text.get_text(acc, 0, -1)


def children(acc):
    """The children there are; one that goes away while they are listed is left out."""
    found = []
    for i in range(acc.get_child_count()):
        try:
            child = acc.get_child_at_index(i)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def relation_targets(acc, kind):
    found = []
    for relation in acc.get_relation_set():
        if relation.get_relation_type() == kind:
            found += [relation.get_target(i) for i in range(relation.get_n_targets())]
    return found


def pump(seconds, until=lambda: False):
    """Runs the main loop (so that events arrive) for up to `seconds` or until `until()`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not until():
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)
    return until()


def find_application(pid):
    def found():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                continue
        return None

    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        app = found()
        if app is not None and app.get_child_count() > 0:
            return app
        time.sleep(0.2)
    return None


def application_locale(pid):
    """The locale the application gives for its messages (AT-SPI Application.GetLocale)."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000,
                                None).unpack()[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def call(name, path, interface, method, args, reply):
        return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()

    try:
        names = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "ListNames", None, "(as)")[0]
        for name in (n for n in names if n.startswith(":")):
            owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
            if owner == pid:
                return call(name, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Application",
                            "GetLocale",
                            GLib.Variant("(u)", (int(Atspi.LocaleType.MESSAGES),)), "(s)")[0]
        return ""
    finally:
        bus.close_sync(None)


def value_reads(acc):
    """Whether the gauge's text says its numeric value, unit included; and the text. The plant
    may move it between the two readings, so a few tries are allowed."""
    for _ in range(5):
        before = Atspi.Value.get_current_value(acc)
        text = text_of(acc)
        after = Atspi.Value.get_current_value(acc)
        if before == after:
            return text == f"{int(round(before))} %", text
    return False, text


def main():
    pid, client_x, client_y = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    app = find_application(pid)
    if not check("the program is on the accessibility bus", app is not None):
        return 1
    check(f"the application is named after the program ('{app.get_name()}')",
          app.get_name() == "jtx-topeni")
    locale = application_locale(pid)
    check(f"its language is Czech ('{locale}')", locale.startswith("cs"))

    frames = [w for w in children(app) if w.get_role() == R.FRAME]
    check("the main window is a frame named by its caption",
          len(frames) == 1 and frames[0].get_name() == CAPTION)
    if not frames:
        return 1
    frame = frames[0]
    top = children(frame)
    check("the client area is right below it, named for the schematic",
          len(top) == 1 and top[0].get_role() == R.PANEL and top[0].get_name() == "Schéma topení")
    area = top[0]
    entries = children(area)
    by_name = {e.get_name(): e for e in entries}

    # --- names, roles, descriptions, value texts --------------------------------------------
    check(f"the client area holds exactly the {len(EXPECTED)} things a user needs "
          f"(found {len(entries)}: {[e.get_name() for e in entries]})",
          [e.get_name() for e in entries] == [name for _, name, _, _ in EXPECTED])
    for role, name, description, reads in EXPECTED:
        acc = by_name.get(name)
        if not check(f"'{name}' is there", acc is not None):
            continue
        check(f"'{name}' is a {acc.get_role_name()} as expected", acc.get_role() == role)
        check(f"'{name}' describes itself ('{acc.get_description()}')",
              acc.get_description() == description)
        text = text_of(acc)
        if reads == "%":
            reads_value, text = value_reads(acc)
            check(f"'{name}' reads its value with the unit ('{text}')", reads_value)
            check(f"'{name}' is read-only", Atspi.StateType.READ_ONLY in states(acc))
        elif isinstance(reads, set):
            check(f"'{name}' reads '{text}'", text in reads)
    for hidden in ("Image1", "Bevel1", "Edit1", "Edit2", "Edit3", "Gauge5", "Gauge6"):
        check(f"{hidden} is not in the tree", hidden not in by_name)
    edit4 = by_name.get("Průtok")
    if edit4 is not None:
        check("the flow box stays editable", Atspi.StateType.EDITABLE in states(edit4)
              and "EditableText" in edit4.get_interfaces())

    # --- relations ---------------------------------------------------------------------------
    pairs = [(f"Cílová teplota větve {b}", f"Cílová teplota větve {b} ve stupních Celsia")
             for b in (1, 2, 3)] + [("Průtok", "Průtok v procentech")]
    for box, label in pairs:
        if box not in by_name or label not in by_name:
            continue
        labels = relation_targets(by_name[box], Atspi.RelationType.LABELLED_BY)
        check(f"'{box}' is labelled by its unit label",
              [t.get_name() for t in labels] == [label])
        targets = relation_targets(by_name[label], Atspi.RelationType.LABEL_FOR)
        check(f"that label is the label for '{box}'", [t.get_name() for t in targets] == [box])

    # --- hit-testing, as pointer review asks for the object under the pointer ----------------
    for (x, y), name, what in HITS:
        point_x, point_y = client_x + x, client_y + y
        found = frame
        while True:
            child = Atspi.Component.get_accessible_at_point(found, point_x, point_y,
                                                            Atspi.CoordType.SCREEN)
            if child is None or child == found:
                break
            found = child
        want = name if name else "Schéma topení"
        check(f"the pointer over {what} finds '{want}' ('{found.get_name()}')",
              found.get_name() == want)

    # --- the plant moves: value changes arrive, and the texts follow --------------------------
    heard = {"value": [], "text": []}
    value_listener = Atspi.EventListener.new(
        lambda event: heard["value"].append(event.source.get_name()))
    value_listener.register("object:property-change:accessible-value")
    text_listener = Atspi.EventListener.new(
        lambda event: heard["text"].append((event.source.get_name(), event.type)))
    text_listener.register("object:text-changed")
    pump(1)  # the program learns of the listeners by a signal of its own
    pumps_before = {n: text_of(by_name[n]) for n in ("Čerpadlo 1", "Čerpadlo 2", "Čerpadlo 3")
                    if n in by_name}
    pump(8)
    valves = {n for n in heard["value"] if n.startswith("Ventil větve")}
    check(f"value changes arrive as the valves move ({len(heard['value'])} in 8 s, "
          f"from {sorted(valves)})", len(valves) >= 1)
    check("every value change comes from a gauge in the tree",
          set(heard["value"]) <= {"Ventil větve 1", "Ventil větve 2", "Ventil větve 3",
                                  "Čerpadlo 1, otáčky"})
    for name, before in pumps_before.items():
        after = text_of(by_name[name])
        if after != before:
            # The announcement of a change read just now may still be on its way.
            check(f"'{name}' went from {before} to {after} and said so",
                  pump(3, lambda: any(source == name for source, _ in heard["text"])))
    for name in ("Ventil větve 1", "Ventil větve 2", "Ventil větve 3"):
        if name in by_name:
            reads_value, text = value_reads(by_name[name])
            check(f"'{name}' still reads its value ('{text}')", reads_value)

    # --- a target typed through the tree; the report of a bad one -----------------------------
    reported = set()
    target = by_name.get("Cílová teplota větve 1")
    other = by_name.get("Cílová teplota větve 2")
    if target is not None and other is not None:
        Atspi.Component.grab_focus(other)
        check("a target takes the focus through the tree",
              pump(5, lambda: Atspi.StateType.FOCUSED in states(other)))
        Atspi.EditableText.set_text_contents(target, "22")
        check("a target can be set through the tree", pump(3, lambda: text_of(target) == "22"))

        def alert():
            for window in children(app):
                try:
                    if window.get_role() == R.ALERT:
                        return window
                except GLib.Error:
                    continue  # a window closing just now
            return None

        Atspi.EditableText.set_text_contents(target, "abc")
        if check("an unusable target brings up an alert", pump(10, lambda: alert() is not None)):
            box = alert()
            check(f"the alert is named by the report's caption ('{box.get_name()}')",
                  box.get_name() == REPORT_CAPTION)
            check("the alert is modal", Atspi.StateType.MODAL in states(box))
            texts = []
            stack = children(box)
            while stack:
                node = stack.pop()
                stack += children(node)
                reported.add(node.get_name())
                if node.get_role() == R.LABEL and text_of(node):
                    texts.append(text_of(node))
            check(f"its message reads as text ({texts})",
                  texts == ["'abc' is not a valid floating point value."])
            # Mended through the tree while the report is open, then closed with its OK button.
            Atspi.EditableText.set_text_contents(target, "20")
            buttons = []
            stack = children(box)
            while stack:
                node = stack.pop()
                stack += children(node)
                if node.get_role() == R.PUSH_BUTTON:
                    buttons.append(node)
            if check("the alert has one button, OK",
                     [b.get_name() for b in buttons] == ["OK"]):
                Atspi.Action.do_action(buttons[0], 0)
                gone = pump(5, lambda: alert() is None)
                check("OK closes it", gone)
                check("and no other report follows", not pump(3, lambda: alert() is not None))

    # The hidden readouts say nothing: text changes come from the window's tree or the report.
    known = set(by_name) | reported
    strangers = {source for source, _ in heard["text"]} - known
    check(f"no text change comes from outside the tree ({sorted(strangers)})", not strangers)
    value_listener.deregister("object:property-change:accessible-value")
    text_listener.deregister("object:text-changed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
