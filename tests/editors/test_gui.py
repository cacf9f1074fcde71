# Each editor started under Xvfb with its project open: it loads, lists Lumivo without calling it
# unknown or broken, and shows Lumivo's controls once the clip is selected (clicks by xdotool
# on a window of fixed size, whose layout a fresh configuration makes the same every time).
# Screenshots stay in the artefacts folder: <editor>-opened.png, <editor>-panel.png,
# <editor>-snow.png (the panel after picking Snow) and kdenlive-effect-list.png.
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import time

import numpy as np
import pytest

from conftest import (FPS, PROJECTS, SHARE, differing_pixels, host_environment, lumivo_render, need, raw_frames)


def render_project(project, target, seconds):
    """melt on a project with an export's consumer added: raw RGBA frames of its first seconds
    (an editor may save a project far longer than the clip in it)."""
    script = project.with_name(project.stem + "-render.mlt")
    consumer = (f' <consumer mlt_service="avformat" target="{target}" f="rawvideo" vcodec="rawvideo" '
                f'pix_fmt="rgba" an="1" real_time="-2"/>\n</mlt>')
    script.write_text(project.read_text().replace("</mlt>", consumer))
    result = subprocess.run(["melt", "-quiet", str(script), f"out={seconds * FPS}"], capture_output=True,
                            text=True, timeout=600, env=host_environment())
    assert result.returncode == 0, result.stderr
    return raw_frames(target)

SCREEN = (1600, 1000)
# Lines an editor writes when it cannot use an effect.
COMPLAINTS = re.compile(r"unknown|not found|missing|invalid|broken|cannot|failed to load|error", re.I)


class Display:
    """A private X server."""

    def __init__(self, folder):
        need("Xvfb", "xdotool", "ffmpeg", "dbus-run-session")
        self.log = open(folder / "xvfb.log", "w")
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                        f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"], pass_fds=[write],
                                       stdout=self.log, stderr=self.log)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.name = ":" + pipe.readline().strip()
        assert self.name != ":", "Xvfb did not start"

    def run(self, *command):
        return subprocess.run(list(command), env=dict(os.environ, DISPLAY=self.name), capture_output=True, text=True,
                              timeout=60)

    def screenshot(self, path):
        result = self.run("ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", f"{SCREEN[0]}x{SCREEN[1]}",
                          "-i", self.name, "-frames:v", "1", str(path))
        assert result.returncode == 0, result.stderr
        decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                 capture_output=True, check=True).stdout
        return np.frombuffer(decoded, dtype=np.uint8).reshape(SCREEN[1], SCREEN[0], 3)

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        time.sleep(1.5)

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=30)
        self.log.close()


class Editor:
    """An editor process with its own home folder, in a process group of its own."""

    def __init__(self, display, folder, command, **env):
        home = folder / "home"
        home.mkdir()
        # Sockets live in the runtime folder, whose path must stay short (KIO's workers). Kdenlive
        # leaves a lock in the temporary folder while it runs; one left behind by a run that was
        # stopped would make the next start ask whether to reset its configuration.
        self.runtime = pathlib.Path(tempfile.mkdtemp(prefix="lumivo-editor-"))
        runtime = self.runtime / "run"
        temporary = self.runtime / "tmp"
        runtime.mkdir(mode=0o700)
        temporary.mkdir()
        self.log_path = folder / f"{folder.name}.log"
        self.log = open(self.log_path, "w")
        self.display = display
        self.process = subprocess.Popen(["dbus-run-session", "--", *command], stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        env=host_environment(DISPLAY=display.name, HOME=str(home),
                                                             XDG_RUNTIME_DIR=str(runtime), TMPDIR=str(temporary),
                                                             **env))

    def window(self, title, timeout=180):
        """Waits for the window whose title holds `title`, then gives it the whole screen."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            assert self.process.poll() is None, f"the editor ended: {self.text()[-3000:]}"
            found = self.display.run("xdotool", "search", "--name", title).stdout.split()
            if found:
                window = found[0]
                self.display.run("xdotool", "windowsize", window, str(SCREEN[0]), str(SCREEN[1]))
                self.display.run("xdotool", "windowmove", window, "0", "0")
                # Loading the project and drawing the first frames.
                time.sleep(8)
                return window
            time.sleep(1)
        self.display.screenshot(self.log_path.with_name("no-window.png"))
        pytest.fail(f"no window '{title}' within {timeout} s: {self.text()[-3000:]}")

    def text(self):
        self.log.flush()
        return self.log_path.read_text(errors="replace")

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=30)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


@pytest.fixture
def display(scratch):
    screen = Display(scratch)
    yield screen
    screen.close()


def save_project(display, project):
    """Ctrl+S in the editor, then the project as it wrote it."""
    written = project.stat().st_mtime
    display.run("xdotool", "key", "ctrl+s")
    deadline = time.monotonic() + 60
    while project.stat().st_mtime == written and time.monotonic() < deadline:
        time.sleep(1)
    return project.read_text()


def our_complaints(log):
    return [line for line in log.splitlines() if "lumivo" in line.lower() and COMPLAINTS.search(line)]


def changed_share(before, after, region):
    left, top, right, bottom = region
    a = before[top:bottom, left:right].astype(int)
    b = after[top:bottom, left:right].astype(int)
    return float((np.abs(a - b).max(axis=2) > 24).mean())


def open_lumivo_panel(editor, scratch, name, title, clicks, used_line, panel_region):
    """The editor's window up, then the clicks that select the clip and bring up Lumivo's
    controls; checks what every editor must show then: it still runs, its log has `used_line`
    and no complaint about Lumivo, and the panel's region of the screen filled in. Screenshots
    <name>-opened.png and <name>-panel.png; returns the panel's."""
    editor.window(title)
    opened = editor.display.screenshot(scratch / f"{name}-opened.png")
    for x, y in clicks:
        editor.display.click(x, y)
    time.sleep(3)
    panel = editor.display.screenshot(scratch / f"{name}-panel.png")
    assert editor.process.poll() is None, f"{name.capitalize()} ended"
    log = editor.text()
    assert used_line in log
    assert our_complaints(log) == []
    assert changed_share(opened, panel, panel_region) > 0.05
    return panel


def test_kdenlive_opens_the_project_shows_lumivo_controls_and_keeps_a_picked_preset_as_designed(display, scratch):
    need("kdenlive", "melt")
    project = scratch / "particles.kdenlive"
    shutil.copy(PROJECTS / "particles.kdenlive", project)
    editor = Editor(display, scratch, ["kdenlive", str(project)], XDG_DATA_DIRS=f"{SHARE}:/usr/local/share:/usr/share")
    try:
        # The blue clip on V1 (under the playhead at 2 s), then the effect stack's tab; the
        # effect stack fills in on the right.
        panel = open_lumivo_panel(editor, scratch, "kdenlive", "particles", [(330, 610), (1362, 951)],
                                  '"frei0r.lumivo" : Setting parameter  "preset"  to  "0.1667"',
                                  (1215, 420, 1600, 800))
        # Snow picked from the preset list (three below Fountain), as a user picks it; Ctrl+S
        # writes the project with every control, as Kdenlive writes it.
        display.click(1500, 480)
        for key in ("Down", "Down", "Down", "Return"):
            display.run("xdotool", "key", key)
        time.sleep(4)
        display.screenshot(scratch / "kdenlive-snow.png")
        saved = save_project(display, project)
        # The effect list searched for Lumivo, as a user finds it (kept for the eye: Misc).
        display.click(213, 392)
        display.click(200, 76)
        display.run("xdotool", "type", "--delay", "80", "lumivo")
        time.sleep(2)
        listed = display.screenshot(scratch / "kdenlive-effect-list.png")
        assert editor.process.poll() is None, "Kdenlive ended"
        assert changed_share(panel, listed, (0, 80, 450, 380)) > 0.05
        # What users type for a look finds it (Kdenlive searches names): one row, Snowfall, where
        # "lumivo" listed the seven.
        display.run("xdotool", "key", "ctrl+a")
        display.run("xdotool", "type", "--delay", "80", "snow")
        time.sleep(2)
        snow = display.screenshot(scratch / "kdenlive-search-snow.png")
        rows = lambda shot: int((shot[100:300, 40:60].max(axis=2) > 90).any(axis=1).sum())
        assert 0 < rows(snow) < rows(listed), (rows(snow), rows(listed))
    finally:
        editor.close()
    # Saved, the filter is Snow with the controls as they stood (the x keyframes move its emitter
    # from its own place, a tenth of the frame above the top edge), and melt draws exactly that.
    assert '<property name="preset">0.6667</property>' in saved, saved[-4000:]
    assert '<property name="count">' not in saved and '<property name="x">' not in saved
    frames = render_project(project, scratch / "saved.rgba", 3)
    for seconds, x in ((1, 0.2), (2, 0.8), (3, 0.5)):
        expected = lumivo_render(scratch, f"snow-{seconds}s", "--preset", "Snow", "--background", "#336699",
                                 "--position", f"{x},-0.1", "--time", str(seconds))
        assert differing_pixels(expected, frames[seconds * FPS]) == 0, f"{seconds} s"
        assert (frames[seconds * FPS][..., :3] != [0x33, 0x66, 0x99]).any(axis=2).sum() > 0, "no snow"


def shotcut_app(folder):
    """Shotcut reads filters only from its share folder beside its executable: a copy of the
    executable beside a share folder that links the system's and adds this build's."""
    app = folder / "app"
    (app / "bin").mkdir(parents=True)
    shutil.copy2(shutil.which("shotcut"), app / "bin" / "shotcut")
    system = "/usr/share/shotcut"
    qml = app / "share" / "shotcut" / "qml"
    (qml / "filters").mkdir(parents=True)
    for entry in os.listdir(system):
        if entry != "qml":
            os.symlink(f"{system}/{entry}", app / "share" / "shotcut" / entry)
    for entry in os.listdir(f"{system}/qml"):
        if entry != "filters":
            os.symlink(f"{system}/qml/{entry}", qml / entry)
    # Ours from this build, also where an installed Lumivo is among the system's filters.
    for entry in os.listdir(f"{system}/qml/filters"):
        if entry != "lumivo":
            os.symlink(f"{system}/qml/filters/{entry}", qml / "filters" / entry)
    os.symlink(SHARE / "shotcut" / "qml" / "filters" / "lumivo", qml / "filters" / "lumivo")
    return app / "bin" / "shotcut"


# The emitter keyframed in x (in place of the size), as a user keyframes it in the panel.
EMITTER_KEYFRAMES = "00:00:01.000=0.2;00:00:02.000=0.8;00:00:03.000=0.5"
EXPECTED_PATH = "1.0000:0.20000,1.00000;2.0000:0.80000,1.00000;3.0000:0.50000,1.00000"


def test_shotcut_lists_lumivo_shows_its_panel_makes_the_emitter_keyframes_a_path_and_picks_presets(display, scratch):
    need("shotcut", "melt")
    project = scratch / "particles.mlt"
    text = (PROJECTS / "particles.mlt").read_text()
    text = text.replace('<property name="scale">00:00:01.000=0.125;00:00:02.000=0.375;00:00:03.000=0.25</property>',
                        '<property name="scale">0.25</property>', 1)
    text = text.replace('<property name="x">-1</property>', f'<property name="x">{EMITTER_KEYFRAMES}</property>', 1)
    project.write_text(text)
    editor = Editor(display, scratch, [str(shotcut_app(scratch)), str(project)])
    try:
        # The timeline's ruler at 2 s, the blue clip on V1, then the Filters tab; the filter
        # panel fills in on the left.
        open_lumivo_panel(editor, scratch, "shotcut", "particles.mlt - Shotcut", [(193, 800), (170, 933), (103, 709)],
                          'added filter "Lumivo Particles"', (0, 90, 600, 560))
        # The panel turned the emitter's keyframes into the path; Ctrl+S writes the project.
        saved = save_project(display, project)
        assert f'<property name="path">{EXPECTED_PATH}</property>' in saved, saved[-4000:]
        trail = scratch / "trail.mlt"
        trail.write_text(saved)
        # Snow picked from the preset list: the shares stay, the emitter goes back to Snow's
        # own (its keyframes, and so the path, go).
        display.click(181, 349)
        display.click(115, 469)
        time.sleep(3)
        display.screenshot(scratch / "shotcut-snow.png")
        snow = save_project(display, project)
        for expected in ('<property name="preset">0.666667</property>', '<property name="x">-1</property>',
                         '<property name="y">-1</property>', '<property name="amount">0.25</property>',
                         '<property name="scale">0.25</property>'):
            assert snow.count(expected) == 2, f"{expected}: {snow[-4000:]}"
        assert EXPECTED_PATH not in snow
    finally:
        editor.close()
    frames = render_project(project, scratch / "snow.rgba", 3)
    expected = lumivo_render(scratch, "snow-3s", "--preset", "Snow", "--background", "#336699", "--time", "3")
    assert differing_pixels(expected, frames[3 * FPS]) == 0
    # Rendered, the project saved before draws the trail that lumivo-render draws along that path
    # (the keyframed x and y, which MLT still hands the plugin, are set aside under a path).
    frames = render_project(trail, scratch / "trail.rgba", 3)
    for seconds, x in ((1, 0.2), (2, 0.8), (3, 0.5)):
        expected = lumivo_render(scratch, f"path-{seconds}s", "--preset", "Fountain", "--background", "#336699",
                                 "--path", EXPECTED_PATH, "--time", str(seconds))
        assert differing_pixels(expected, frames[seconds * FPS]) == 0, f"{seconds} s"
        fixed = lumivo_render(scratch, f"fixed-{seconds}s", "--preset", "Fountain", "--background", "#336699",
                              "--position", f"{x},1", "--time", str(seconds))
        if seconds > 1:
            assert differing_pixels(fixed, frames[seconds * FPS]) > 0, "no trail"


# What each editor's monitor shows of the frame at the start of the blue clip, where the video sits
# on the screen (left, top, right, bottom) once the window fills it.
MONITORS = {"kdenlive": (1030, 40, 1524, 314), "shotcut": (618, 172, 1266, 535)}


def monitor_project(editor, scratch, image):
    """The editor's project with the filter on the blue clip set to Plain's white squares, four
    times their size, wearing `image`, six seconds in (the head start), so that its first frame
    has them."""
    name = "particles.kdenlive" if editor == "kdenlive" else "particles.mlt"
    text = (PROJECTS / name).read_text()
    text = text.replace('<property name="scale">00:00:00.000=0.25</property>', '<property name="scale">1</property>', 1)
    text = text.replace('<property name="scale">00:00:01.000=0.125;00:00:02.000=0.375;00:00:03.000=0.25</property>',
                        '<property name="scale">1</property>', 1)
    if editor == "kdenlive":
        text = text.replace('<property name="preset">0.1667</property>',
                            '<property name="preset">0</property>\n    <property name="preroll">0.06</property>', 1)
        text = text.replace('<property name="texture0"/>', f'<property name="texture0">{image}</property>', 1)
    else:
        text = text.replace('<property name="preset">0.166667</property>',
                            f'<property name="preset">0</property>\n      <property name="preroll">0.06</property>\n'
                            f'      <property name="texture0">{image}</property>', 1)
    project = scratch / name
    project.write_text(text)
    return project


@pytest.mark.parametrize("editor", ["kdenlive", "shotcut"])
@pytest.mark.parametrize("case", ["red-image", "bad-image"])
def test_the_monitor_shows_a_users_colours_and_a_problem_where_the_user_looks(editor, case, display, scratch):
    """In the editor's own monitor, at the clip's first frame: a red picture draws red squares (the
    head start has them under way), and a file that is no picture shows its one-line message."""
    need(editor, "ffmpeg")
    image = scratch / ("red.png" if case == "red-image" else "bad.png")
    if case == "red-image":
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1",
                        str(image)], check=True, timeout=60)
    else:
        image.write_text("not a picture\n")
    project = monitor_project(editor, scratch, image)
    if editor == "kdenlive":
        app = Editor(display, scratch, ["kdenlive", str(project)], XDG_DATA_DIRS=f"{SHARE}:/usr/local/share:/usr/share")
        title = "particles"
    else:
        app = Editor(display, scratch, [str(shotcut_app(scratch)), str(project)])
        title = "particles.mlt - Shotcut"
    try:
        app.window(title)
        shot = display.screenshot(scratch / f"{editor}-{case}.png")
        assert app.process.poll() is None, f"{editor} ended"
    finally:
        app.close()
    left, top, right, bottom = MONITORS[editor]
    monitor = shot[top:bottom, left:right].astype(int)
    r, g, b = monitor[..., 0], monitor[..., 1], monitor[..., 2]
    if case == "red-image":
        assert int(((r > g + 80) & (r > b + 40)).sum()) > 20, "no red squares in the monitor"
    else:
        # The message's light yellow letters on their dark band.
        assert int(((r > 200) & (g > 190) & (b > 110) & (b < 210)).sum()) > 20, "no message in the monitor"
        assert int(((r < 40) & (g < 40) & (b < 40)).sum()) > 100, "no band behind the message"
