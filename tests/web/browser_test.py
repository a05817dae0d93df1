#!/usr/bin/python3
"""The web page in headless Chromium (SwiftShader's WebGL).

  browser_test.py --site build/web --golden-site DIR --source .
                  [--screenshot docs/web-page.png] [--comparison docs/web-vs-native.png]
                  [--energy-tool PATH]

Serves the built page on 127.0.0.1 and checks, in one browser:
  - the test module's frames of the golden run match the native reference
    pictures of every level of detail (99 % of the pixels within 8 of 255 in
    every channel);
  - the page dances to silence as soon as it opens, with the stage's blues
    and the dancer's skin in the picture;
  - a generated audio file chosen on the page reaches the dancer, frames keep
    advancing, and the energies match the Linux analyser's on the same file;
  - the keys 1 to 5 start each level of detail, and ?lod=5 starts level 5;
  - F shows the canvas fullscreen at the screen's size and back; Escape
    stops the dancer and a digit starts it again;
  - an undecodable file (chosen or dropped) and a refused microphone give
    their messages, an allowed one reaches the dancer; opened as a file the
    page says to serve it;
  - no console error and no WebGL error on the way;
and in a second browser without WebGL, that the page says so.
Waits are generous (a loaded machine); nothing is timed for pass or fail.
"""
import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import pictures  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

WAIT = 90  # seconds for anything to happen on a loaded machine


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            self.items.append(what)
        return ok


def wait_for(d, script, timeout=WAIT, *args):
    """Polls a script until it returns a true value; that value, or None."""
    end = time.monotonic() + timeout
    while True:
        value = d.execute_script(script, *args)
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


def write_music(path, seconds=12.0, rate=44100):
    """A steady tone for the first 3 s, then a beat at 2 per second (a
    decaying low thump with a tone and a click), stereo 16-bit."""
    frames = []
    rng = random.Random(7)
    for i in range(int(seconds * rate)):
        t = i / rate
        s = 0.05 * math.sin(2 * math.pi * 440 * t)
        if t >= 3.0:
            beat = (t - 3.0) % 0.5
            s += 0.5 * math.exp(-beat * 18) * math.sin(2 * math.pi * 70 * beat)
            s += 0.08 * math.sin(2 * math.pi * 660 * t) * (1 if beat < 0.25 else 0.3)
            if beat < 0.01:
                s += 0.2 * (rng.random() - 0.5)
        v = max(-32768, min(32767, int(round(s * 32767))))
        frames.append(struct.pack("<hh", v, v))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(frames))


def write_undecodable(path):
    rng = random.Random(3)
    with open(path, "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(20000)))


class Console:
    """The browser's console entries, gathered as they are read."""

    def __init__(self, d):
        self.d = d
        self.entries = []

    def read(self):
        self.entries += self.d.get_log("browser")
        return self.entries

    def start(self):
        """Forgets what came before (the golden module's page)."""
        self.read()
        self.entries = []

    def problems(self):
        out = []
        for e in self.read():
            text = e.get("message", "")
            # The driver's performance notes (a read-back stalls the GPU) are
            # no errors.
            if "GL Driver Message" in text and "Performance" in text:
                continue
            if e.get("level") == "SEVERE" or "WebGL" in text or "GL_INVALID" in text:
                out.append(e.get("level", "") + " " + text)
        return out


def capture(d):
    url = d.execute_async_script("const done = arguments[arguments.length - 1]; quavertixPage.capture().then(done);")
    return pictures.decode_data_url(url)


def webgl_error(d):
    return d.execute_script("return Module.webGlError ? Module.webGlError() : 0;")


def press(d, key):
    d.execute_script("if (document.activeElement) document.activeElement.blur();")
    ActionChains(d).send_keys(key).perform()


def check_golden(d, server, source, failures, webgl=2, levels=range(1, 6), comparison=None):
    d.get(server.url("golden.html?webgl=%d" % webgl))
    if not failures.check(wait_for(d, "return window.goldenReady;") is not None, "golden module loads (WebGL %d)"
                          % webgl):
        return
    import base64
    side = 200
    size = side * side * 4
    for lod in levels:
        data = d.execute_script("return goldenFrames(arguments[0]);", lod)
        if not failures.check(data is not None, "golden frames of level %d drawn (WebGL %d)" % (lod, webgl)):
            continue
        frames = base64.b64decode(data)
        for k, frame in enumerate((1, 200)):
            actual = frames[k * size:(k + 1) * size]
            path = os.path.join(source, "tests", "scene", "golden", "lod%d_frame%03d.png" % (lod, frame))
            w, h, expected = pictures.read_png(path)
            close = pictures.close_fraction(actual, expected, 8)
            pictures.write_png("web_actual_webgl%d_lod%d_frame%03d.png" % (webgl, lod, frame), side, side, actual)
            if comparison and webgl == 2 and lod == 3 and frame == 200:
                pictures.write_png(comparison, 3 * side, side, pictures.side_by_side(side, side, expected, actual))
                print("      comparison: %s (native, web, differences)" % comparison)
            failures.check(close >= 0.99, "level %d frame %d matches the native picture (WebGL %d): %.2f %% of pixels"
                           " within 8" % (lod, frame, webgl, 100 * close))


def check_picture(failures, picture, what):
    w, h, rgba = picture
    blue = pictures.stage_blue_pixels(rgba)
    skin = pictures.skin_pixels(rgba)
    pixels = w * h
    failures.check(blue > pixels // 400 and skin > pixels // 1000,
                   "%s: the stage's blues (%d pixels) and the dancer's skin (%d) at %dx%d" % (what, blue, skin, w, h))


def energy_percentiles(values):
    s = sorted(values)
    return [s[int(p * (len(s) - 1))] for p in (0.5, 0.9)]


def linux_energies(tool, path):
    """p50 and p90 of the Linux analyser's energies of the file, or None."""
    if not tool or not os.access(tool, os.X_OK):
        return None
    out = subprocess.run([tool, path], capture_output=True, text=True, timeout=300).stdout
    fields = out.split()
    try:
        return [float(fields[fields.index("p50") + 1]), float(fields[fields.index("p90") + 1])]
    except (ValueError, IndexError):
        return None


def check_page(d, server, work, args, failures):
    console = Console(d)
    console.start()
    d.get(server.url("index.html"))
    started = wait_for(d, "return window.quavertixPage && quavertixPage.running && quavertixPage.frames > 5;")
    if not failures.check(started is not None, "the page starts the plug-in and draws frames at once (to silence)"):
        print("      message: %r" % d.execute_script("return document.getElementById('message').textContent;"))
        return
    check_picture(failures, capture(d), "opening frame")
    mode = wait_for(d, "return quavertixPage.beatLockMode !== undefined && quavertixPage.beatLockMode !== null"
                    " && [quavertixPage.beatLockMode];")
    failures.check(mode == [2], "the dance clock is locked to the plug-in's own beat tracker by default (%s)" % (mode,))

    # A file chosen on the page.
    music = os.path.join(work, "test-music.wav")
    write_music(music)
    d.find_element(By.ID, "file").send_keys(music)
    heard = wait_for(d, "return quavertixPage.firstSoundAt !== null;")
    failures.check(heard is not None, "a chosen file's sound reaches the dancer")
    title = d.execute_script("return document.title;")
    failures.check("test-music.wav" in title, "the page's title names the file: %r" % title)
    if heard:
        delay = d.execute_script("return quavertixPage.firstSoundAt - quavertixPage.playingAt;")
        print("      first energy %.0f ms after the sound started" % delay)
    frames0 = d.execute_script("return quavertixPage.frames;")
    first = capture(d)
    time.sleep(4)
    frames1 = d.execute_script("return quavertixPage.frames;")
    second = capture(d)
    failures.check(frames1 > frames0 + 10 and first[2] != second[2],
                   "frames advance while the file plays (%d frames in 4 s)" % (frames1 - frames0))
    check_picture(failures, second, "dancing to the file")
    fps = d.execute_script("return quavertixPage.framesPerSecond;")
    print("      %.1f frames a second at level 3 (the plug-in's own count)" % (fps or 0))
    if args.screenshot:
        d.save_screenshot(args.screenshot)
        print("      screenshot: %s" % args.screenshot)

    # The Linux analyser on the same file: the same energies within a few
    # per cent (the page hears the file resampled to the device's rate).
    wait_for(d, "return quavertixPage.sourceKind === 'file' && document.getElementById('player').ended;", 60)
    page_energies = d.execute_script("return quavertixPage.energies;")
    native = linux_energies(args.energy_tool, music)
    if native is None:
        print("skip  energies against the Linux analyser (no %s)" % (args.energy_tool or "energy tool"))
    elif len(page_energies) < 200:
        print("skip  energies against the Linux analyser: only %d frames heard on this machine" % len(page_energies))
    else:
        ours = energy_percentiles(page_energies)
        close = all(abs(a - b) <= 0.05 * max(b, 0.1) for a, b in zip(ours, native))
        failures.check(close, "energies match the Linux analyser's: p50 %.3f / %.3f, p90 %.3f / %.3f (page / Linux)"
                       % (ours[0], native[0], ours[1], native[1]))

    # Each level of detail from its key.
    for lod in (1, 2, 4, 5, 3):
        starts = d.execute_script("return quavertixPage.starts;")
        press(d, str(lod))
        ok = wait_for(d, "return quavertixPage.starts > arguments[0] && quavertixPage.lod === arguments[1]"
                      " && quavertixPage.running;", WAIT, starts, lod)
        if failures.check(ok is not None, "key %d starts level of detail %d" % (lod, lod)):
            frames = d.execute_script("return quavertixPage.frames;")
            wait_for(d, "return quavertixPage.frames > arguments[0] + 5;", WAIT, frames)
            check_picture(failures, capture(d), "level of detail %d" % lod)
    failures.check(webgl_error(d) == 0, "no WebGL error after the level switches")

    # F: the canvas fullscreen, drawn at the screen's size; F again leaves it.
    press(d, "f")
    size = wait_for(d, "const c = document.getElementById('quavertix'); return document.fullscreenElement === c"
                    " && c.width !== 450 && [c.width, c.height];")
    failures.check(size is not None, "F shows the dancer fullscreen, drawn at the screen's size %s" % (size,))
    if size:
        frames = d.execute_script("return quavertixPage.frames;")
        wait_for(d, "return quavertixPage.frames > arguments[0] + 5;", WAIT, frames)
        check_picture(failures, capture(d), "fullscreen")
        press(d, "f")
        back = wait_for(d, "const c = document.getElementById('quavertix');"
                        " return !document.fullscreenElement && c.width === 450;")
        failures.check(back is not None, "F again leaves fullscreen, back at 450x450")

    # A narrower page lays the stage out smaller: the window follows.
    d.set_window_size(420, 900)
    narrow = wait_for(d, "const c = document.getElementById('quavertix'); return c.width < 420 && c.width > 100"
                      " && c.width === Math.round(c.getBoundingClientRect().width) && [c.width, c.height];")
    failures.check(narrow is not None, "a narrower page resizes the window to the stage: %s" % (narrow,))
    if narrow:
        frames = d.execute_script("return quavertixPage.frames;")
        wait_for(d, "return quavertixPage.frames > arguments[0] + 5;", WAIT, frames)
        check_picture(failures, capture(d), "narrow page")
    d.set_window_size(900, 900)
    wait_for(d, "return document.getElementById('quavertix').width === 450;")

    # Escape stops the dancer; 3 starts it again.
    press(d, Keys.ESCAPE)
    stopped = wait_for(d, "return !quavertixPage.running && document.getElementById('message').textContent;")
    failures.check(stopped is not None and "Stopped" in stopped, "Escape stops the dancer: %r" % stopped)
    press(d, "3")
    failures.check(wait_for(d, "return quavertixPage.running && quavertixPage.lod === 3;") is not None,
                   "3 starts it again")

    # An undecodable file, chosen and dropped.
    broken = os.path.join(work, "broken.mp3")
    write_undecodable(broken)
    d.find_element(By.ID, "file").send_keys(broken)
    message = wait_for(d, "const m = document.getElementById('message');"
                       " return !m.hidden && m.textContent.indexOf('cannot be played') >= 0 && m.textContent;")
    failures.check(message is not None, "an undecodable file gives its message: %r" % message)
    failures.check(d.execute_script("return quavertixPage.running;"), "the dancer dances on after it")
    d.execute_script("document.getElementById('message').hidden = true;"
                     "const bytes = new Uint8Array(5000); for (let i = 0; i < bytes.length; ++i) bytes[i] = (i * 7919) & 255;"
                     "const t = new DataTransfer(); t.items.add(new File([bytes], 'dropped.ogg', {type: 'audio/ogg'}));"
                     "document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true, cancelable: true}));")
    message = wait_for(d, "const m = document.getElementById('message');"
                       " return !m.hidden && m.textContent.indexOf('dropped.ogg') >= 0 && m.textContent;")
    failures.check(message is not None and "cannot be played" in message, "a dropped file is opened: %r" % message)

    # The microphone refused (the browser denies every permission prompt).
    d.find_element(By.ID, "microphone").click()
    message = wait_for(d, "const m = document.getElementById('message');"
                       " return !m.hidden && m.textContent.indexOf('microphone') >= 0 && m.textContent;")
    failures.check(message is not None and "refused" in message, "a refused microphone gives its message: %r" % message)

    # Allowed, the microphone (the browser's fake device, a beep) reaches the dancer.
    origin = server.url("").rstrip("/")
    d.execute_cdp_cmd("Browser.grantPermissions", {"origin": origin, "permissions": ["audioCapture"]})
    clicked = d.execute_script("document.getElementById('microphone').click(); return performance.now();")
    heard = wait_for(d, "return quavertixPage.sourceKind === 'microphone' && quavertixPage.soundAt > arguments[0];",
                     WAIT, clicked)
    failures.check(heard is not None, "an allowed microphone's sound reaches the dancer")

    # The level of detail from the address.
    d.get(server.url("index.html?lod=5"))
    ok = wait_for(d, "return quavertixPage.running && quavertixPage.lod === 5 && quavertixPage.frames > 5;")
    failures.check(ok is not None, "?lod=5 starts level of detail 5")
    d.get(server.url("index.html?beat=tempo&lod=2"))
    mode = wait_for(d, "return quavertixPage.running && quavertixPage.lod === 2 && quavertixPage.beatLockMode === 0"
                    " && location.search;")
    failures.check(mode is not None and "beat=tempo" in mode,
                   "?beat=tempo&lod=2 dances level 2 on the tempo estimate alone (%r)" % mode)
    failures.check(webgl_error(d) == 0, "no WebGL error")

    # Opened as a file, the page says how to serve it.
    d.get("file://" + os.path.join(os.path.abspath(args.site), "index.html"))
    message = wait_for(d, "const m = document.getElementById('message'); return !m.hidden && m.textContent;")
    failures.check(message is not None and "web server" in message, "opened as a file, the page says to serve it: %r"
                   % message)
    problems = console.problems()
    failures.check(not problems, "no console or WebGL error" + ("" if not problems else ": " + "; ".join(problems[:5])))


def check_without_webgl(server, failures):
    d = browser.start_browser(webgl=False)
    try:
        d.get(server.url("index.html"))
        message = wait_for(d, "const m = document.getElementById('message');"
                           " return !m.hidden && m.textContent;")
        failures.check(message is not None and "WebGL" in message, "without WebGL the page says so: %r" % message)
    finally:
        browser.stop_browser(d)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--golden-site", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--comparison", help="a PNG of level 3's frame 200: native, web and their differences")
    parser.add_argument("--energy-tool")
    args = parser.parse_args()
    if args.energy_tool is None:
        args.energy_tool = os.path.join(args.source, "build", "default", "app", "quavertix_energy_profile")
    browser_path, driver_path = browser.find_chromium()
    if not browser_path or not driver_path:
        print("skip  no chromium or chromedriver: the page's browser tests did not run")
        return 0
    failures = Failures()
    work = tempfile.mkdtemp(prefix="qx-web-test-")
    site = browser.Server(os.path.abspath(args.site))
    golden = browser.Server(os.path.abspath(args.golden_site))
    try:
        d = browser.start_browser(extra_args=["--use-fake-device-for-media-stream", "--deny-permission-prompts"])
        try:
            check_golden(d, golden, args.source, failures, comparison=args.comparison)
            check_golden(d, golden, args.source, failures, webgl=1, levels=[5])
            check_page(d, site, work, args, failures)
        finally:
            browser.stop_browser(d)
        check_without_webgl(site, failures)
    finally:
        site.close()
        golden.close()
        shutil.rmtree(work, ignore_errors=True)
    if failures.items:
        print("%d check(s) failed" % len(failures.items))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
