#!/usr/bin/python3
"""Figures of the web page in headless Chromium (SwiftShader's WebGL), by hand:

  figures.py --site build/web [--seconds 10] [--soak-minutes 10 --switches 20]

- frames a second at 450 x 450 for every level of detail: the browser's
  animation frames with the frame rate limit lifted, and the plug-in's own
  count;
- the time from opening the page to the first frame drawn, and from choosing
  a file to its sound reaching the dancer;
- with --soak-minutes, memory while the dancer dances to a generated file on
  a loop with level-of-detail switches spread over the run: the module's heap
  (WebAssembly memory) and the page's JavaScript heap, at the start and end.
Nothing here is a pass or fail.
"""
import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import browser_test  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

UNCAPPED = ["--disable-gpu-vsync", "--disable-frame-rate-limit", "--enable-precise-memory-info"]


def frame_rates(d, lod, seconds):
    d.execute_script("quavertixPage.startLod(arguments[0]);", lod)
    browser_test.wait_for(d, "return quavertixPage.running && quavertixPage.frames > 30;")
    time.sleep(1.0)
    f0 = d.execute_script("return [quavertixPage.frames, performance.now()];")
    time.sleep(seconds)
    f1 = d.execute_script("return [quavertixPage.frames, performance.now(), quavertixPage.framesPerSecond,"
                          " document.getElementById('quavertix').width, quavertixPage.renderMs];")
    return (f1[0] - f0[0]) * 1000.0 / (f1[1] - f0[1]), f1[2], f1[3], f1[4]


def memory(d):
    return d.execute_script("return [quavertixPage.memoryBytes(),"
                            " performance.memory ? performance.memory.usedJSHeapSize : 0];")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--soak-minutes", type=float, default=0)
    parser.add_argument("--switches", type=int, default=20)
    args = parser.parse_args()
    site = browser.Server(os.path.abspath(args.site))
    work = tempfile.mkdtemp(prefix="qx-web-figures-")
    d = browser.start_browser(extra_args=UNCAPPED)
    try:
        t0 = time.monotonic()
        d.get(site.url("index.html"))
        browser_test.wait_for(d, "return window.quavertixPage && quavertixPage.frames > 0;")
        opened = d.execute_script("return performance.now();")
        print("first frame %.0f ms after navigation started (%.0f ms by the test's clock)"
              % (opened, 1000 * (time.monotonic() - t0)))
        for lod in (1, 2, 3, 4, 5):
            fps, own, width, render_ms = frame_rates(d, lod, args.seconds)
            print("level %d: %5.1f frames a second (animation frames), plug-in's count %5.1f, window %dx%d,"
                  " Render %.1f ms on the page's thread" % (lod, fps, own, width, width, render_ms))
        music = os.path.join(work, "music.wav")
        browser_test.write_music(music, seconds=30)
        d.execute_script("quavertixPage.startLod(3); document.getElementById('player').loop = true;")
        chosen = d.execute_script("return performance.now();")
        d.find_element(By.ID, "file").send_keys(music)
        browser_test.wait_for(d, "return quavertixPage.firstSoundAt !== null;")
        times = d.execute_script("return [quavertixPage.playingAt, quavertixPage.firstSoundAt];")
        print("file chosen -> playing %.0f ms -> first energy %.0f ms later"
              % (times[0] - chosen, times[1] - times[0]))
        if args.soak_minutes > 0:
            d.execute_script("document.getElementById('player').loop = true;")
            start = memory(d)
            print("soak start: module heap %.1f MB, JS heap %.1f MB" % (start[0] / 1e6, start[1] / 1e6))
            total = args.soak_minutes * 60
            step = total / max(1, args.switches)
            begun = time.monotonic()
            for k in range(args.switches):
                time.sleep(step)
                lod = (k % 5) + 1
                d.execute_script("quavertixPage.startLod(arguments[0]);", lod)
                m = memory(d)
                print("  %5.0f s: level %d, module heap %.1f MB, JS heap %.1f MB, frames %d"
                      % (time.monotonic() - begun, lod, m[0] / 1e6, m[1] / 1e6,
                         d.execute_script("return quavertixPage.frames;")), flush=True)
            end = memory(d)
            print("soak end: module heap %.1f MB, JS heap %.1f MB, WebGL error %d"
                  % (end[0] / 1e6, end[1] / 1e6, browser_test.webgl_error(d)))
    finally:
        browser.stop_browser(d)
        site.close()


if __name__ == "__main__":
    main()
