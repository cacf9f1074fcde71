"""Scrubbing latency and playback of lumivo-studio with the browser in the loop: for every
look and preset, pointer moves over the scrubber to random times (forward and backward
seeks), each timed in the page from the move to the new frame's image being loaded, and
the frames the page shows in 3 s of playback (it plays at most 30 fps), at 960x540. The
studio runs on two processors (taskset), so the engine has two workers.
  /usr/bin/python3 bench/studio/scrub_latency.py BUILD_DIR [MOVES]"""
import os
import statistics
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

build = sys.argv[1]
moves = int(sys.argv[2]) if len(sys.argv) > 2 else 40
folder = tempfile.mkdtemp()
studio = subprocess.Popen(["taskset", "-c", "0,1", os.path.join(build, "bin", "lumivo-studio"), folder, "--no-browser"],
                          stdout=subprocess.PIPE, text=True)
url = next(line.strip() for line in studio.stdout if line.startswith("http://"))

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(folder, ".chromium"),
             "--window-size=1600,1000"]:
    options.add_argument(flag)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(driver, 60)

# Moves the pointer over the scrubber to each fraction in turn and times it until the
# preview's image holds that time's frame and has loaded.
MEASURE = """
const [fractions, done] = [arguments[0], arguments[arguments.length - 1]];
const scrubber = document.getElementById('scrubber'), preview = document.getElementById('preview');
const box = scrubber.getBoundingClientRect();
const times = [];
(async () => {
  for (const f of fractions) {
    const target = Math.round(f * 10 * 30) / 30;
    const start = performance.now();
    const loaded = new Promise((resolve) => {
      const check = () => (Number(preview.dataset.time) === target ? resolve() : preview.addEventListener('load', check, {once: true}));
      preview.addEventListener('load', check, {once: true});
    });
    scrubber.dispatchEvent(new PointerEvent('pointermove', {clientX: box.left + f * box.width, clientY: box.top + 2, buttons: 0, bubbles: true}));
    await loaded;
    times.push(performance.now() - start);
  }
  done(times);
})();
"""

# Frames loaded in the preview over 3 s of playback.
PLAY = """
const done = arguments[arguments.length - 1];
const preview = document.getElementById('preview');
let frames = 0;
const count = () => frames++;
preview.addEventListener('load', count);
document.getElementById('play').click();
setTimeout(() => { document.getElementById('play').click(); preview.removeEventListener('load', count); done(frames / 3); }, 3000);
"""

try:
    driver.get(url)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#gallery button[data-preset]"))
    idle = "const b = document.body.dataset; return b.posting === '0' && b.framing === '0'"
    import random
    random.seed(5)
    print("%-16s %8s %8s %8s %9s   (scrub ms over %d moves; 960x540, 2 processors)"
          % ("effect", "median", "p95", "max", "play fps", moves))
    for button in driver.find_elements(By.CSS_SELECTOR, "#gallery button"):
        name = button.text
        button.click()
        wait.until(lambda d: d.execute_script(idle))
        fractions = [random.randrange(1, 299) / 300 for _ in range(moves)]
        driver.execute_async_script(MEASURE, fractions[:3])  # the first seeks warm the engine up
        times = sorted(driver.execute_async_script(MEASURE, fractions))
        fps = driver.execute_async_script(PLAY)
        wait.until(lambda d: d.execute_script(idle))
        print("%-16s %8.1f %8.1f %8.1f %9.1f"
              % (name, statistics.median(times), times[int(len(times) * 0.95) - 1], times[-1], fps))
finally:
    driver.quit()
    studio.terminate()
    studio.wait()
