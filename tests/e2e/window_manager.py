"""A screen of its own with a real window manager on it, for the end-to-end
tests that look at what bare Xvfb hides: where windows are placed, the
frames around them, and what the toolkit complains about on the terminal
when a window manager takes part.

    with Desktop(1366, 768, top_margin=24) as desk:
        env = desk.env(home)      # DISPLAY of this screen, HOME as given
        rect = desk.outer_rect(window_id)

Runs Xvfb on a free display number and openbox on it; openbox keeps
`top_margin` pixels at the top of the screen free, as a desktop panel would,
so the work area is smaller than the screen. Needs xvfb, openbox, x11-utils
and wmctrl.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

RC_XML = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>{top}</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
"""

# What GTK prints when a control is laid out wrongly or a call is misused.
TOOLKIT_COMPLAINTS = ("Gtk-CRITICAL", "Gtk-WARNING")


def toolkit_complaints(output):
    """The lines of a client's output in which GTK complains."""
    return [line for line in output.splitlines() if any(c in line for c in TOOLKIT_COMPLAINTS)]


class Desktop:
    def __init__(self, width, height, top_margin=0):
        self.width, self.height, self.top_margin = width, height, top_margin
        self.folder = None
        self.xvfb = self.wm = None
        self.display = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="tessel_desktop_")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.__exit__()
            raise AssertionError("Xvfb gave no display number")
        self.display = ":" + number
        rc = os.path.join(self.folder, "rc.xml")
        with open(rc, "w") as f:
            f.write(RC_XML.format(top=self.top_margin))
        self.wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=self.env(self.folder),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while self.work_area() != (0, self.top_margin, self.width, self.height - self.top_margin):
            if time.monotonic() > deadline or self.wm.poll() is not None:
                self.__exit__()
                raise AssertionError("openbox did not come up")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def env(self, home):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["HOME"] = home
        return env

    def run(self, *args):
        return subprocess.run(list(args), env=self.env(self.folder), capture_output=True, text=True,
                              timeout=20).stdout

    def work_area(self):
        """(x, y, width, height) of the first desktop's work area, or None."""
        numbers = re.findall(r"-?\d+", self.run("xprop", "-root", "_NET_WORKAREA").partition("=")[2])
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else None

    def main_window(self, pid, timeout=30.0):
        """The id of the process's visible window whose title starts with "Karthem"."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for wid in self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
                if self.run("xdotool", "getwindowname", wid).startswith("Karthem"):
                    return wid
            time.sleep(0.1)
        raise AssertionError("the main window did not appear")

    def outer_rect(self, wid):
        """(x, y, width, height) of the window with the window manager's
        frame around it, or None until the frame is there."""
        info = self.run("xwininfo", "-id", wid)
        values = [re.search(rf"{label}:\s+(-?\d+)", info) for label in
                  ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        extents = re.findall(r"\d+", self.run("xprop", "-id", wid, "_NET_FRAME_EXTENTS").partition("=")[2])
        if None in values or len(extents) != 4:
            return None
        x, y, w, h = (int(v.group(1)) for v in values)
        left, right, top, bottom = (int(e) for e in extents)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def settled_rect(self, wid, timeout=10.0):
        """The outer rectangle once it has stayed the same for half a second."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            rect = self.outer_rect(wid)
            if rect != last:
                last, since = rect, time.monotonic()
            elif rect is not None and time.monotonic() - since >= 0.5:
                return rect
            time.sleep(0.05)
        raise AssertionError(f"the window never settled; last {last}")

    def maximized(self, wid):
        state = self.run("xprop", "-id", wid, "_NET_WM_STATE")
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(self.folder), timeout=30,
                       capture_output=True)
