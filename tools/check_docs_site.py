"""Opens every page of the built documentation sites in headless Chromium.

Usage: python3 tools/check_docs_site.py [SITE_DIR] [--screenshots DIR]

SITE_DIR (default site/) holds the sites that tools/build_docs.sh builds
(r/ and python/). Every .html file under it is loaded from disk in Debian's
Chromium, driven through the DevTools protocol over a pipe (standard library
only). A page fails when
  - it logs a console error or throws an uncaught exception,
  - a resource it loads (script, style, image) is missing, or comes from the
    network (the sites must work offline, so http(s) requests are blocked
    and reported),
  - an image does not render,
  - a link to a file of the sites points at a file that does not exist, or
    at an anchor that the target page does not have, or leaves SITE_DIR.
Links to http(s) addresses are not followed. The home pages are saved as
screenshots (default SITE_DIR/screenshots). Ends with the line
"docs: N pages checked, N problems"; exits 1 on any problem.
"""
import argparse
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--disable-dev-shm-usage", "--hide-scrollbars",
    "--allow-file-access-from-files", "--remote-debugging-pipe",
]
PAGE_TIMEOUT = 30.0
SETTLE_SECONDS = 0.3


class Browser:
    """Chromium with its DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, executable):
        self.profile = tempfile.mkdtemp(prefix="quorvel-docs-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def pipes_as_3_and_4():
            # Copies first: either end may itself be fd 3 or 4. dup2 leaves
            # the new descriptors open across exec.
            read_end, write_end = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.process = subprocess.Popen(
            [executable, *CHROMIUM_FLAGS, "--user-data-dir=" + self.profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=pipes_as_3_and_4, close_fds=False)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from Chromium")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its DevTools pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=PAGE_TIMEOUT):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, timeout=PAGE_TIMEOUT):
        deadline = time.monotonic() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def drain(self, seconds):
        """Collects the events that arrive within `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            if b"\0" in self._buffer:
                self.events.append(self._read_message(deadline + 1))
                continue
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if ready:
                chunk = os.read(self._from_browser, 1 << 16)
                if not chunk:
                    return
                self._buffer += chunk

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


PAGE_FACTS = """(() => {
  const ids = Array.from(document.querySelectorAll('[id]')).map(e => e.id)
    .concat(Array.from(document.querySelectorAll('a[name]')).map(e => e.getAttribute('name')));
  const links = Array.from(document.querySelectorAll('a[href]')).map(a => a.href);
  const images = Array.from(document.images).map(i => ({
    src: i.currentSrc || i.src, ok: i.complete && i.naturalWidth > 0}));
  return JSON.stringify({ids, links, images});
})()"""


def file_of(url):
    parsed = urllib.parse.urlsplit(url)
    return os.path.normpath(urllib.parse.unquote(parsed.path)), urllib.parse.unquote(parsed.fragment)


def problems_of_events(events):
    problems = []
    requested = {e["params"]["requestId"]: e["params"]["request"]["url"] for e in events
                 if e.get("method") == "Network.requestWillBeSent"}
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            problems.append(f"uncaught exception: {text}")
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            problems.append(f"console error: {text}")
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            entry = params["entry"]
            problems.append(f"console error: {entry.get('text')} {entry.get('url', '')}".strip())
        elif method == "Network.loadingFailed" and not params.get("canceled"):
            reason = params.get("blockedReason") or params.get("errorText")
            url = requested.get(params.get("requestId"), "an unknown address")
            problems.append(f"resource failed ({reason}): {url}")
        elif method == "Network.requestWillBeSent":
            url = params["request"]["url"]
            if url.startswith(("http://", "https://")):
                problems.append(f"loads from the network: {url}")
    return problems


def check_sites(site, screenshots):
    site = os.path.abspath(site)
    pages = sorted(os.path.join(d, f) for d, _, files in os.walk(site) for f in files
                   if f.endswith(".html") and not d.startswith(os.path.join(site, "screenshots")))
    homes = [os.path.join(site, name, "index.html") for name in ("r", "python")]
    problems = {}
    for home in homes:
        if home not in pages:
            problems.setdefault(home, []).append("home page missing: build the sites first")
    executable = shutil.which("chromium") or "/usr/bin/chromium"
    browser = Browser(executable)
    anchors, links = {}, []
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.send(f"{domain}.enable", session=session)
        browser.send("Network.setBlockedURLs", {"urls": ["http://*", "https://*"]},
                     session=session)
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 1280, "height": 1000, "deviceScaleFactor": 1, "mobile": False},
                     session=session)
        for page in pages:
            browser.events.clear()
            browser.send("Page.navigate", {"url": "file://" + page}, session=session)
            browser.wait_for("Page.loadEventFired")
            browser.drain(SETTLE_SECONDS)
            found = problems_of_events(browser.events)
            facts = json.loads(browser.send("Runtime.evaluate", {"expression": PAGE_FACTS},
                                            session=session)["result"]["value"])
            anchors[page] = set(facts["ids"])
            for image in facts["images"]:
                if not image["ok"]:
                    found.append(f"image does not render: {image['src']}")
            for url in facts["links"]:
                if url.startswith("file://"):
                    links.append((page, url))
            if page in homes:
                os.makedirs(screenshots, exist_ok=True)
                shot = browser.send("Page.captureScreenshot", {"format": "png"}, session=session)
                name = os.path.basename(os.path.dirname(page)) + "-home.png"
                with open(os.path.join(screenshots, name), "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
            if found:
                problems.setdefault(page, []).extend(found)
    finally:
        browser.close()

    for page, url in links:
        path, fragment = file_of(url)
        if path == os.path.normpath(page) and not fragment:
            continue
        if os.path.commonpath([site, path]) != site:
            problems.setdefault(page, []).append(f"link leaves the sites: {url}")
        elif os.path.isdir(path):
            if not os.path.exists(os.path.join(path, "index.html")):
                problems.setdefault(page, []).append(f"link to a folder without index: {url}")
        elif not os.path.exists(path):
            problems.setdefault(page, []).append(f"broken link: {url}")
        elif fragment and path in anchors and fragment not in anchors[path]:
            problems.setdefault(page, []).append(f"missing anchor: {url}")
    return pages, problems


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site", nargs="?", default="site")
    parser.add_argument("--screenshots", default=None)
    args = parser.parse_args(argv)
    screenshots = args.screenshots or os.path.join(args.site, "screenshots")
    started = time.monotonic()
    pages, problems = check_sites(args.site, screenshots)
    for page, found in sorted(problems.items()):
        for problem in dict.fromkeys(found):
            print(f"{os.path.relpath(page, args.site)}: {problem}")
    count = sum(len(dict.fromkeys(found)) for found in problems.values())
    print(f"screenshots of the home pages in {screenshots}")
    print(f"docs: {len(pages)} pages checked in {time.monotonic() - started:.0f} s, "
          f"{count} problems")
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
