"""Headless Chromium driven over its DevTools pipe: the browser reads
commands on its fd 3 and answers on its fd 4, each message JSON ended by a
NUL byte. No socket is opened, so the browser runs in a network namespace
of its own with nothing to reach. Python's standard library only."""
import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile

BROWSER = "chromium"


class DevToolsError(Exception):
    pass


def high_fd(fd):
    """`fd` moved to a number of 10 or above."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


class Browser:
    """One headless browser with a throwaway profile; `page(url, ...)`
    opens a tab. Use as a context manager: leaving it closes the browser,
    and `log` then holds what the browser wrote to stderr."""

    def __init__(self, scratch):
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=scratch)
        self.stderr = tempfile.TemporaryFile()
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # bash puts the browser's two pipe ends at its fds 3 and 4; first
        # they move above 9, where no fd that bash sets can land on them.
        to_browser_r, from_browser_w = (high_fd(to_browser_r), high_fd(from_browser_w))
        redirect = 'exec "$@" 3<&%d 4>&%d %d<&- %d>&-' % (
            to_browser_r, from_browser_w, to_browser_r, from_browser_w)
        self.proc = subprocess.Popen(
            ["unshare", "--net", "bash", "-c", redirect, "bash", BROWSER, "--headless",
             "--no-sandbox", "--disable-gpu", "--no-first-run", "--user-data-dir=" + self.profile,
             "--enable-logging=stderr", "--v=0", "--hide-scrollbars", "--remote-debugging-pipe",
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr,
            pass_fds=(to_browser_r, from_browser_w))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.log = ""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.send("Browser.close")
        except (DevToolsError, OSError):
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.stderr.seek(0)
        self.log = self.stderr.read().decode("utf-8", "replace")
        self.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise DevToolsError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, until_event=None):
        """Sends one command and answers its result; with `until_event`,
        reads on until that event of the session has come as well."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        result = None
        answered = False
        while not answered or until_event:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise DevToolsError("%s: %s" % (method, reply["error"]))
                result, answered = reply.get("result", {}), True
            elif reply.get("method") == until_event and reply.get("sessionId") == session:
                until_event = None
        return result

    def page(self, url, width, height, scale=1, mobile=False):
        """A tab laid out at `width` x `height` CSS pixels (as a phone with
        `mobile`: the page's viewport meta counts), with `url` loaded."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, session)
        tab.send("Page.enable")
        tab.resize(width, height, scale, mobile)
        tab.send("Page.navigate", {"url": url}, until_event="Page.loadEventFired")
        return tab


class Tab:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def send(self, method, params=None, until_event=None):
        return self.browser.send(method, params, self.session, until_event)

    def resize(self, width, height, scale=1, mobile=False):
        self.size = (width, height, scale, mobile)
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})

    def evaluate(self, expression):
        """The value of a JavaScript expression (made JSON by the page)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise DevToolsError(str(result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot(self, path, scale=1):
        """The whole page as a PNG, at the tab's width, `scale` device
        pixels to the CSS pixel."""
        width, height, tab_scale, mobile = self.size
        self.resize(width, self.evaluate("document.documentElement.scrollHeight"), scale, mobile)
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        self.resize(width, height, tab_scale, mobile)
        with open(path, "wb") as f:
            f.write(data)
        return data
