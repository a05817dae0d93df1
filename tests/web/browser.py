"""Headless Chromium for the page's tests and tools: a static server on
127.0.0.1 for a folder, and a browser driven through chromedriver."""
import functools
import http.server
import os
import shutil
import socketserver
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *args):
        pass


class Server:
    """Serves `folder` on 127.0.0.1 at a free port until closed."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        socketserver.TCPServer.allow_reuse_address = True
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def find_chromium():
    """The browser and its driver: QX_CHROMIUM / QX_CHROMEDRIVER, else PATH."""
    browser = os.environ.get("QX_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser") \
        or shutil.which("google-chrome")
    driver = os.environ.get("QX_CHROMEDRIVER") or shutil.which("chromedriver")
    return browser, driver


def start_browser(width=900, height=900, extra_args=(), webgl=True):
    browser, driver = find_chromium()
    if not browser or not driver:
        raise RuntimeError("chromium or chromedriver not found")
    profile = tempfile.mkdtemp(prefix="qx-chromium-")
    options = Options()
    options.binary_location = browser
    args = [
        "--headless=new",
        "--user-data-dir=" + profile,
        "--window-size=%d,%d" % (width, height),
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
        "--disable-dev-shm-usage",
        "--autoplay-policy=no-user-gesture-required",
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        "--mute-audio",
    ]
    if webgl:
        args += ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"]
    else:
        args += ["--disable-webgl", "--disable-3d-apis"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    for a in list(args) + list(extra_args):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=driver)
    d = webdriver.Chrome(service=service, options=options)
    d.qx_profile = profile
    return d


def stop_browser(d):
    profile = getattr(d, "qx_profile", None)
    try:
        d.quit()
    finally:
        if profile:
            shutil.rmtree(profile, ignore_errors=True)
