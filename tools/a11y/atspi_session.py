#!/usr/bin/python3
"""Runs a command on a private D-Bus session with its own AT-SPI bus.

    atspi_session.py -- PROGRAM ARGS...

Starts a session bus and the AT-SPI bus launcher (which starts the accessibility bus and its
registry), runs PROGRAM with DBUS_SESSION_BUS_ADDRESS pointing at that session and Qt's
accessibility bridge switched on, then ends every process it started, by pid: this program
is a child subreaper, so whatever the launcher or the buses started is reaped here too. Exits
with PROGRAM's exit code (2 when the buses could not be brought up).
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def children_of(pid):
    """Pids whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                # The command name sits in parentheses and may hold spaces: the parent pid is the
                # second field after the last ')'.
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return found


def end(pid, grace=3.0):
    """Sends SIGTERM to `pid`, then SIGKILL after `grace` seconds; reaps it when it is ours."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                return
        except ChildProcessError:
            # Not our child (yet): check that it still exists.
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


def wait_for(predicate, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def main(argv):
    if "--" not in argv or argv.index("--") == len(argv) - 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    command = argv[argv.index("--") + 1:]
    if not os.path.exists(LAUNCHER):
        print(f"atspi_session: {LAUNCHER} is missing (package at-spi2-core)", file=sys.stderr)
        return 2
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    started = []
    workdir = tempfile.mkdtemp(prefix="atspi-session-")
    try:
        socket = os.path.join(workdir, "bus")
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={socket}"],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        started.append(bus.pid)
        address = bus.stdout.readline().strip()
        if not address:
            print("atspi_session: the session bus did not start", file=sys.stderr)
            return 2

        env = dict(os.environ)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env["NO_AT_BRIDGE"] = "0"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL)
        started.append(launcher.pid)

        # Asked without activating: the launcher started above is the only one.
        def bus_ready():
            probe = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                env=env, capture_output=True, text=True, timeout=5)
            return probe.returncode == 0 and "boolean true" in probe.stdout

        if not wait_for(bus_ready, 15):
            print("atspi_session: the accessibility bus did not come up", file=sys.stderr)
            return 2

        program = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL)
        started.append(program.pid)
        try:
            return program.wait()
        except KeyboardInterrupt:
            end(program.pid)
            return 130
    finally:
        # The program first, then the launcher (it ends the accessibility bus), then the session
        # bus; whatever they left behind was re-parented to this subreaper.
        for pid in reversed(started):
            end(pid)
        for _ in range(3):
            leftovers = children_of(os.getpid())
            if not leftovers:
                break
            for pid in leftovers:
                end(pid, grace=1.0)
        for name in os.listdir(workdir):
            os.unlink(os.path.join(workdir, name))
        os.rmdir(workdir)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
