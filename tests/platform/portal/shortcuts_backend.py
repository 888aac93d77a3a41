#!/usr/bin/python3
# A GlobalShortcuts backend (version 1) for the desktop portal's frontend on a test bus, in the
# place of a desktop's: it owns org.freedesktop.impl.portal.desktop.test (portals/test.portal),
# grants each shortcut its preferred trigger, and lets the test press keys and look inside.
#
# Control interface org.example.PortalTest on /org/freedesktop/portal/desktop:
#   Activate(o session, s id) -> t   emits Activated; returns CLOCK_MONOTONIC in ns just before
#   Deactivate(o session, s id)
#   CloseSession(o session)          as if the desktop ended the session (Closed)
#   Sessions() -> ao                 the open sessions
#   Shortcuts(o session) -> a(sa{sv})  what BindShortcuts received for the session
#   Calls(s member) -> u             how often CreateSession, BindShortcuts or Session.Close came
#   AppIds() -> as                   the app_id of each CreateSession, in order
#   AnswerNext(s member, u response) the next CreateSession or BindShortcuts answers so, without effect
# Prints "ready NAME" once it owns its name.
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.impl.portal.desktop.test"
PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
CONTROL = "org.example.PortalTest"
SHORTCUTS = "a(sa{sv})"


def empty():
    return dbus.Dictionary({}, signature="sv")


def wall_clock_us():
    return dbus.UInt64(int(time.time() * 1000000))


class Session(dbus.service.Object):
    def __init__(self, backend, path):
        super().__init__(backend.connection, path)
        self.backend = backend
        self.path = path
        self.asked = []
        self.granted = []

    @dbus.service.method("org.freedesktop.impl.portal.Session")
    def Close(self):
        # From the frontend, when the client closes the session or leaves the bus.
        self.backend.count("Close")
        self.backend.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.impl.portal.Session")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.sessions = {}
        self.calls = {}
        self.app_ids = []
        self.next_answer = {}

    def count(self, member):
        self.calls[member] = self.calls.get(member, 0) + 1

    def answer_override(self, member):
        return self.next_answer.pop(member, None)

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.count("CreateSession")
        self.app_ids.append(str(app_id))
        override = self.answer_override("CreateSession")
        if override is not None:
            return dbus.UInt32(override), empty()
        self.sessions[str(session_handle)] = Session(self, session_handle)
        return dbus.UInt32(0), empty()

    @dbus.service.method(IMPL, in_signature="oo" + SHORTCUTS + "sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        self.count("BindShortcuts")
        override = self.answer_override("BindShortcuts")
        if override is not None:
            return dbus.UInt32(override), empty()
        session = self.sessions[str(session_handle)]
        session.asked = [(str(i), dict(p)) for i, p in shortcuts]
        # A desktop would ask the user; this one takes each preferred trigger as it is.
        session.granted = [(i, {"description": p.get("description", ""),
                                "trigger_description": p.get("preferred_trigger", "")})
                           for i, p in session.asked]
        return self.ListShortcuts(handle, session_handle)

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        granted = dbus.Array(self.sessions[str(session_handle)].granted, signature=SHORTCUTS[1:])
        return dbus.UInt32(0), {"shortcuts": granted}

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(CONTROL, in_signature="os", out_signature="t")
    def Activate(self, session_handle, shortcut_id):
        stamp = time.monotonic_ns()
        self.Activated(session_handle, shortcut_id, wall_clock_us(), empty())
        return dbus.UInt64(stamp)

    @dbus.service.method(CONTROL, in_signature="os")
    def Deactivate(self, session_handle, shortcut_id):
        self.Deactivated(session_handle, shortcut_id, wall_clock_us(), empty())

    @dbus.service.method(CONTROL, in_signature="o")
    def CloseSession(self, session_handle):
        session = self.sessions.pop(str(session_handle))
        session.Closed()
        session.remove_from_connection()

    @dbus.service.method(CONTROL, out_signature="ao")
    def Sessions(self):
        return dbus.Array([dbus.ObjectPath(p) for p in self.sessions], signature="o")

    @dbus.service.method(CONTROL, in_signature="o", out_signature=SHORTCUTS)
    def Shortcuts(self, session_handle):
        session = self.sessions.get(str(session_handle))
        asked = session.asked if session else []
        return dbus.Array([(i, dbus.Dictionary(p, signature="sv")) for i, p in asked], signature=SHORTCUTS[1:])

    @dbus.service.method(CONTROL, in_signature="s", out_signature="u")
    def Calls(self, member):
        return dbus.UInt32(self.calls.get(str(member), 0))

    @dbus.service.method(CONTROL, out_signature="as")
    def AppIds(self):
        return dbus.Array(self.app_ids, signature="s")

    @dbus.service.method(CONTROL, in_signature="su")
    def AnswerNext(self, member, response):
        self.next_answer[str(member)] = int(response)


if __name__ == "__main__":
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", bus.get_unique_name(), flush=True)
    GLib.MainLoop().run()
