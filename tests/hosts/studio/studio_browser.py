"""The studio's page in headless Chromium: pick a look, scrub, change values by slider and
by the JSON, drag a curve point, draw a path of three keys, save; the saved file rendered
through the public interface alone gives the bytes of the page's PNG at that time and size;
a refused value shows its message at its field; an export's progress reaches its end.
Screenshots of each state go to LUMIVO_ARTEFACTS."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import zlib

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from studio_server import Studio  # noqa: E402

ARTEFACTS = os.environ.get("LUMIVO_ARTEFACTS", tempfile.mkdtemp())


def decode_png_rgba(data):
    """The pixels of an 8-bit RGBA PNG without interlacing (what the studio writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, out, previous = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        previous = line
    return width, height, bytes(out)


class StudioBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTEFACTS, exist_ok=True)
        cls.temp = tempfile.TemporaryDirectory()
        cls.folder = cls.temp.name
        cls.studio = Studio(cls.folder)
        options = webdriver.ChromeOptions()
        options.binary_location = os.environ["LUMIVO_CHROMIUM"]
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(cls.folder, ".chromium"), "--window-size=1600,1000"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        cls.driver = webdriver.Chrome(service=Service(os.environ["LUMIVO_CHROMEDRIVER"]),
                                      options=options)
        cls.wait = WebDriverWait(cls.driver, 30)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.studio.close()
        cls.temp.cleanup()

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(ARTEFACTS, name + ".png"))

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def description(self):
        return json.loads(self.find("#json").get_attribute("value"))

    def settled(self):
        """Waits until the engine has answered the newest description and shown its frame."""
        idle = ("const b = document.body.dataset; return b.posting === '0' && b.framing === '0'"
                " && b.effectState !== undefined")
        self.wait.until(lambda d: d.execute_script(idle))
        return self.driver.execute_script("return document.body.dataset.effectState")

    def frame_time(self):
        return float(self.find("#preview").get_attribute("data-time"))

    def test_designing_a_look(self):
        d = self.driver
        d.get(self.studio.url)
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#gallery button[data-look=sparks-floor]"))
        self.find("#gallery button[data-look=sparks-floor]").click()
        self.wait.until(lambda d: self.description().get("name") == "Sparks on a floor")
        self.assertEqual(self.settled(), "accepted")
        self.shot("1-look-picked")

        # Scrub: the frame at the pointer while it moves over the scrubber.
        scrubber = self.find("#scrubber")
        width = scrubber.size["width"]
        ActionChains(d).move_to_element_with_offset(scrubber, int(-width / 2 + width * 0.25), 0).perform()
        self.wait.until(lambda d: abs(self.frame_time() - 2.5) < 0.1)
        ActionChains(d).click(scrubber).perform()  # the middle: 5 s
        self.wait.until(lambda d: self.find("#time").text.startswith("5.0"))
        self.shot("2-scrubbed")

        # A value by its slider.
        slider = self.find('input[type=range][name="emitters[0].spread"]')
        ActionChains(d).click_and_hold(slider).move_by_offset(int(slider.size["width"] * 0.2), 0).release().perform()
        self.wait.until(lambda d: self.description()["emitters"][0]["spread"] != 70)
        spread = self.description()["emitters"][0]["spread"]
        self.assertEqual(float(self.find('input[name="emitters[0].spread#text"]').get_attribute("value")), spread)

        # A value by the JSON: the form follows.
        text = self.find("#json").get_attribute("value").replace('"direction": 60', '"direction": 100')
        self.set_json(text)
        self.wait.until(lambda d: self.find('input[name="emitters[0].direction#text"]').get_attribute("value") == "100")
        self.assertEqual(self.settled(), "accepted")

        # A curve point dragged: opacity's key at u 0.75 (value 1) pulled down.
        canvas = self.find('canvas[data-name="emitters[0].opacity"]')
        box = canvas.size
        x = 6 + 0.75 * (200 - 12)
        ActionChains(d).move_to_element_with_offset(canvas, int(x * box["width"] / 200 - box["width"] / 2),
                                                    int(6 * box["height"] / 80 - box["height"] / 2)) \
            .click_and_hold().move_by_offset(0, int(box["height"] * 0.4)).release().perform()
        self.wait.until(lambda d: self.description()["emitters"][0]["opacity"][1][1] < 0.9)
        self.shot("3-values-changed")

        # The emitter's shape dragged on the preview: its offset follows.
        overlay = self.find("#path-overlay")
        w, h = overlay.size["width"], overlay.size["height"]
        ActionChains(d).move_to_element_with_offset(overlay, 0, int(h * (0.35 - 0.5))).click_and_hold() \
            .move_by_offset(int(w * 0.1), int(h * 0.05)).release().perform()
        self.wait.until(lambda d: "offset" in self.description()["emitters"][0])
        dx, dy = self.description()["emitters"][0]["offset"]
        self.assertAlmostEqual(dx, 0.1, delta=0.01)
        self.assertAlmostEqual(dy, 0.05, delta=0.01)
        self.assertEqual(self.settled(), "accepted")

        # A path of three keys, at 0, 1 and 2 seconds.
        self.find("#draw-path").click()
        preview = self.find("#path-overlay")
        spots = [(0.2, 0.7), (0.5, 0.3), (0.8, 0.6)]
        for i, (px, py) in enumerate(spots):
            self.driver.execute_script(
                "const s = document.getElementById('scrubber'); s.value = arguments[0];"
                "s.dispatchEvent(new Event('input'));", i * 30)
            self.wait.until(lambda d: self.find("#time").text.startswith("%d.0" % i))
            w, h = preview.size["width"], preview.size["height"]
            ActionChains(d).move_to_element_with_offset(preview, int(w * (px - 0.5)), int(h * (py - 0.5))).click().perform()
        self.wait.until(lambda d: len(self.description().get("path", {}).get("keys", [])) == 3)
        keys = self.description()["path"]["keys"]
        self.assertEqual([k[0] for k in keys], [0, 1, 2])
        for (t, x, y), (px, py) in zip(keys, spots):
            self.assertAlmostEqual(x, px, delta=0.02)
            self.assertAlmostEqual(y, py, delta=0.02)
        self.find("#draw-path").click()
        self.assertEqual(self.settled(), "accepted")
        self.driver.execute_script(
            "const s = document.getElementById('scrubber'); s.value = 45; s.dispatchEvent(new Event('input'));")
        self.wait.until(lambda d: abs(self.frame_time() - 1.5) < 1e-9)
        self.shot("4-path-drawn")

        # Save: the file is what the page shows.
        name = self.find("#save-name")
        name.clear()
        name.send_keys("designed.json")
        self.find("#save").click()
        self.wait.until(lambda d: self.find("#status").text == "saved designed.json")
        saved_path = os.path.join(self.folder, "designed.json")
        with open(saved_path) as f:
            saved = f.read()
        self.assertEqual(json.loads(saved), self.description())

        # The page's PNG at 1.5 s and 960x540 is what the engine alone makes of the saved file.
        request = urllib.request.Request(
            "http://127.0.0.1:%d/api/frame?t=1.5&w=960&h=540&format=png&bg=color:000000" % self.studio.port,
            headers={"X-Lumivo-Token": self.studio.token})
        width, height, rgba = decode_png_rgba(urllib.request.urlopen(request).read())
        raw = os.path.join(self.folder, "oracle.bgra")
        subprocess.run([os.environ["LUMIVO_RENDER_DESCRIPTION"], saved_path, "1.5", "960", "540", "10", "30", raw],
                       check=True)
        with open(raw, "rb") as f:
            bgra = f.read()
        swapped = bytearray(bgra)
        swapped[0::4], swapped[2::4] = bgra[2::4], bgra[0::4]
        self.assertEqual((width, height), (960, 540))
        self.assertTrue(any(rgba[i] for i in range(0, len(rgba), 4)), "the frame has particles")
        self.assertEqual(rgba, bytes(swapped))

        # A refused value: its message at its field, nothing else changed.
        self.set_json(saved.replace('"spread": %s' % json.dumps(spread), '"spread": 1000'))
        self.wait.until(lambda d: "spread" in self.find('.field[data-path="emitters[0].spread"] .message').text)
        message = self.find('.field[data-path="emitters[0].spread"] .message').text
        self.assertRegex(message, r"^line \d+, column \d+: emitters\[0\]\.spread: ")
        self.shot("5-refused-value")
        self.set_json(saved)
        self.wait.until(lambda d: self.find('.field[data-path="emitters[0].spread"] .message').text == "")

        # Undo brings back the refused value, redo the saved one.
        spread_box = 'input[name="emitters[0].spread#text"]'
        self.find("#undo").click()
        self.wait.until(lambda d: self.find(spread_box).get_attribute("value") == "1000")
        self.find("#redo").click()
        self.wait.until(lambda d: float(self.find(spread_box).get_attribute("value")) == spread)

        # An export: its progress reaches its end and the link appears.
        self.find("#export-seconds").clear()
        self.find("#export-seconds").send_keys("1")
        self.find("#export").click()
        self.wait.until(lambda d: self.find("#status").text == "export done")
        progress = self.find("#export-progress")
        self.assertEqual(progress.get_attribute("value"), progress.get_attribute("max"))
        self.assertEqual(progress.get_attribute("max"), "30")
        link = self.find("#export-link")
        self.assertTrue(link.is_displayed())
        self.assertTrue(os.path.getsize(os.path.join(self.folder, "exports", "export.mp4")) > 1000)
        self.shot("6-exported")

        # Keyboard: End, Home, arrows.
        self.find("body").send_keys(Keys.END)
        self.wait.until(lambda d: self.find("#time").text.startswith("10.0"))
        self.find("body").send_keys(Keys.HOME, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
        self.wait.until(lambda d: self.find("#time").text == "0.067 s")

    def set_json(self, text):
        """Types into the JSON as a user pastes: the whole text replaced, one input event."""
        area = self.find("#json")
        area.click()
        area.send_keys(Keys.CONTROL, "a")
        self.driver.execute_script(
            "arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('input'));", area, text)


if __name__ == "__main__":
    unittest.main()
