"""OBS Studio itself, under Xvfb on Mesa's software OpenGL, with "Lumivo Particles" over a
picture: what OBS composites and records is what lumivo-render makes at the same effect times,
the source survives what users do to it while it plays, bad settings are reported and draw
nothing, and OBS exits cleanly with its renderer on time.

By default the build tree's module is used, linked into the per-user plugin folder
(~/.config/obs-studio/plugins/lumivo-particles) of a fresh home; LUMIVO_OBS_SYSTEM=1 uses the
system's installed module and lumivo-render from PATH instead (the package check)."""
import base64
import os
import pathlib
import shutil
import subprocess
import time

import numpy as np
import pytest

from obs_session import ObsSession, collection

BUILD = pathlib.Path(os.environ.get("LUMIVO_BUILD_DIR", "build")).resolve()
SYSTEM = os.environ.get("LUMIVO_OBS_SYSTEM") == "1"
MODULE_DIR = None if SYSTEM else BUILD / "obs-plugins" / "lumivo-particles"
LUMIVO_RENDER = shutil.which("lumivo-render", path="/usr/bin") if SYSTEM else BUILD / "bin" / "lumivo-render"
ARTEFACTS = pathlib.Path(os.environ.get("LUMIVO_OBS_ARTEFACTS", BUILD / "tests" / "obs" / "artefacts"))

WIDTH, HEIGHT, FPS = 640, 360, 30
LOOP = 4.0  # seconds: every recorded frame has its reference among LOOP * FPS renders
# OBS 29 itself leaves one allocation at exit here, with or without our source.
OBS_OWN_LEAKS = 1

for program in ("obs", "Xvfb", "xdotool", "ffmpeg"):
    if shutil.which(program) is None:
        pytest.skip(f"not installed: {program} (scripts/install-deps.sh live)", allow_module_level=True)
websocket = pytest.importorskip("websocket", reason="python3-websocket (scripts/install-deps.sh live)")


@pytest.fixture
def scratch(request):
    folder = ARTEFACTS / request.node.name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


@pytest.fixture
def picture(scratch):
    path = scratch / "picture.png"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={WIDTH}x{HEIGHT}",
                    "-frames:v", "1", str(path)], check=True)
    return path


@pytest.fixture
def session(scratch):
    obs = ObsSession(scratch, module_dir=MODULE_DIR, width=WIDTH, height=HEIGHT, fps=FPS)
    yield obs
    obs.stop()


def decode(path_or_bytes):
    """RGB frames, (n, HEIGHT, WIDTH, 3) int16, as ffmpeg decodes the file (its colour tags honoured)."""
    is_bytes = isinstance(path_or_bytes, bytes)
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", "-" if is_bytes else str(path_or_bytes),
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         input=path_or_bytes if is_bytes else None, capture_output=True, check=True).stdout
    return np.frombuffer(out, np.uint8).reshape(-1, HEIGHT, WIDTH, 3).astype(np.int16)


def references(folder, picture, preset):
    """lumivo-render's frames of the whole loop over the same picture, frame i at i / FPS."""
    out = folder / "reference"
    out.mkdir()
    subprocess.run([str(LUMIVO_RENDER), "-q", "-p", preset, "-s", f"{WIDTH}x{HEIGHT}", "-b", str(picture),
                    "-d", str(LOOP), "--fps", str(FPS), "-o", str(out / "frame_%04d.png")], check=True,
                   env={"PATH": "/usr/bin:/bin"})
    return np.concatenate([decode(p) for p in sorted(out.glob("frame_*.png"))])


def source_screenshot(obs, name):
    data = obs.request("GetSourceScreenshot", {"sourceName": name, "imageFormat": "png"})["imageData"]
    return base64.b64decode(data.split(",", 1)[1])


def draws_within_a_second(obs, name):
    # A looping effect may be caught at an instant with nothing on screen (its first tick,
    # the end of its fade): it draws if any of a few shots over a second shows particles.
    for _ in range(5):
        if alpha_of(source_screenshot(obs, name)).max() > 0:
            return True
        time.sleep(0.2)
    return False


def alpha_of(png):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", "-", "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                         input=png, capture_output=True, check=True).stdout
    return np.frombuffer(out, np.uint8).reshape(HEIGHT, WIDTH, 4)[..., 3]


def quit_obs(obs):
    """Ctrl+Q in OBS's main window, as a user quits, while the sources still render; OBS's exit
    status (with what it printed, a sanitizer's report among it, when that is not 0)."""
    env = {"DISPLAY": obs.display, "PATH": "/usr/bin:/bin"}
    subprocess.run(["xdotool", "search", "--name", "^OBS ", "windowfocus", "--sync", "key", "ctrl+q"], env=env,
                   check=True, stdout=subprocess.DEVNULL)
    status = obs.obs.wait(120)
    if status != 0:
        obs.obs_output.flush()
        print((obs.folder / "obs-stdout.txt").read_text(errors="replace")[-6000:])
    return status


def our_log_lines(log):
    return [line for line in log.splitlines() if "[lumivo-particles]" in line]


def log_value(log, label):
    lines = [line for line in log.splitlines() if label in line]
    assert lines, f"no '{label}' in OBS's log"
    return lines[-1].rsplit(":", 1)[1].strip()


def leaks(log):
    lines = [line for line in log.splitlines() if "Number of memory leaks:" in line]
    assert lines, "OBS did not finish its shutdown (no leak count in its log)"
    return int(lines[-1].rsplit(":", 1)[1])


def mean_difference(frames, refs):
    """(frames, refs) mean absolute differences, one frame at a time to bound memory."""
    return np.stack([np.abs(refs - f).reshape(len(refs), -1).mean(1) for f in frames])


def check_composite(obs, scratch, refs):
    """OBS's own composite of the scene, before any encoder, at a few moments: each one is the
    engine's bytes over the picture at some frame's time, up to the rounding of the 8-bit layer
    blended in linear light (6 levels, in dark colours)."""
    # Once the source draws (its engine comes up on its own thread; an empty frame would match
    # the times the effect has no particles), at moments apart.
    deadline = time.monotonic() + 30
    while alpha_of(source_screenshot(obs, "Particles 0")).max() == 0:
        assert time.monotonic() < deadline, "the source drew nothing for 30 s"
        time.sleep(0.2)
    shots = []
    for _ in range(5):
        shots.append(source_screenshot(obs, "Scene"))
        time.sleep(0.3)
    for i, png in enumerate(shots):
        (scratch / f"scene_{i}.png").write_bytes(png)
    diffs = mean_difference(np.concatenate([decode(p) for p in shots]), refs)
    distinct = 0
    for i, row in enumerate(diffs):
        best = int(row.argmin())
        worst = np.abs(decode(shots[i])[0] - refs[best]).max()
        assert row[best] < 0.25 and worst <= 6, f"screenshot {i}: best match {best}, mean {row[best]:.3f}, max {worst}"
        # Near the loop's ends (few, faint particles) neighbouring times may look alike.
        distinct += np.sort(row)[1] > 5 * row[best]
    assert distinct >= 3, diffs.min(1)


def test_composites_and_records_the_frames_lumivo_render_makes(session, scratch, picture):
    session.prepare(collection(picture, {"preset": 4, "loop_seconds": LOOP}))
    session.start()
    session.wait_for_websocket()
    refs = references(scratch, picture, "Snow")
    time.sleep(2)

    check_composite(session, scratch, refs)

    session.request("StartRecord")
    time.sleep(3)
    recording = pathlib.Path(session.request("StopRecord")["outputPath"])
    assert quit_obs(session) == 0
    log = session.log_text()

    # Every recorded frame is the effect at its own time. From the first one on, each frame is
    # followed to the best of the next few times: the next frame's time, or the same time again
    # (a frame our thread finished late: the newest finished one stays, allowed on this shared
    # machine but rarely), or a later one where OBS itself dropped frames before its encoder
    # (it logs how many it drew and how many it encoded). x264's and the colour conversion's
    # errors set the tolerance: a mean of 1.5 levels, where frames a thirtieth of a second apart
    # differ by more wherever particles move.
    frames = decode(recording)
    assert len(frames) >= FPS, f"only {len(frames)} recorded frames"
    diffs = mean_difference(frames, refs)
    times = [int(diffs[0].argmin())]
    # Where times look alike (the loop's empty start), the next frame's time is taken.
    preference = np.array([0.05, 0.0, 0.05, 0.1, 0.15])
    for k in range(1, len(frames)):
        window = (times[-1] + np.arange(5)) % len(refs)
        best = window[int((diffs[k][window] + preference).argmin())]
        assert diffs[k][best] < 1.5, f"recorded frame {k}: {diffs[k][window].round(2)} levels from the times after"
        times.append(int(best))
    steps = np.diff(times) % len(refs)
    late, dropped = int((steps == 0).sum()), int(np.maximum(steps - 1, 0).sum())
    drawn = int(log_value(log, "Total drawn frames:"))
    encoded = int(log_value(log, "Total frames output:"))
    print(f"{len(frames)} frames recorded, {late} shown late, {dropped} dropped by OBS ({drawn} drawn, {encoded} encoded)")
    assert late <= len(frames) // 10, steps
    assert dropped <= drawn - encoded, steps

    assert any("[lumivo-particles] loaded" in line for line in log.splitlines()), log[-3000:]
    assert "- source: 'Particles 0' (lumivo_particles)" in log
    # Only the load and the cost reports: no warning, no error.
    assert all("loaded" in l or "frames at 640x360" in l for l in our_log_lines(log)), our_log_lines(log)
    print([l for l in our_log_lines(log) if "frames at" in l])
    assert "Number of lagged frames due to rendering lag" not in log
    assert leaks(log) <= OBS_OWN_LEAKS


def test_an_additive_preset_composites_exactly_with_obs_additive_blending_mode(session, scratch, picture):
    # Fountain adds light: over a bright picture it saturates towards white, as OBS's Additive
    # mode does with the layer, where the normal mode's "over" cannot.
    session.prepare(collection(picture, {"preset": 1, "loop_seconds": LOOP}, blend="additive"))
    session.start()
    session.wait_for_websocket()
    refs = references(scratch, picture, "Fountain")
    time.sleep(2)
    check_composite(session, scratch, refs)
    assert quit_obs(session) == 0


def test_survives_what_users_do_while_it_plays_and_reports_bad_settings(session, scratch, picture):
    session.prepare(collection(picture, [{"preset": 4}, {"preset": 1, "threads": 1}]))
    session.start()
    session.wait_for_websocket()
    time.sleep(1)
    ask = session.request

    # Properties changed while playing, each kind at least once.
    for settings in ({"preset": 2}, {"amount": 300.0}, {"size": 50.0}, {"offset_x": 0.3, "offset_y": -0.2},
                     {"speed": 4.0}, {"loop_seconds": 2.0}, {"threads": 3}, {"restart_on_show": False}):
        ask("SetInputSettings", {"inputName": "Particles 0", "inputSettings": settings})
        time.sleep(0.2)

    # Absurd numbers from an edited collection: one line in the log, nothing drawn, OBS runs on.
    ask("SetInputSettings", {"inputName": "Particles 1", "inputSettings": {"amount": 1e12}})
    time.sleep(1.0)
    assert alpha_of(source_screenshot(session, "Particles 1")).max() == 0
    ask("SetInputSettings", {"inputName": "Particles 1", "inputSettings": {"amount": 100.0, "preset": 99}})
    time.sleep(0.5)
    ask("SetInputSettings", {"inputName": "Particles 1", "inputSettings": {"preset": 1}})
    time.sleep(2.0)
    assert draws_within_a_second(session, "Particles 1"), "the mended source draws nothing"

    # Duplicated, hidden and shown, the scene switched away and back, one removed.
    ask("DuplicateSceneItem", {"sceneName": "Scene", "sceneItemId": 2})
    ids = [item["sceneItemId"] for item in ask("GetSceneItemList", {"sceneName": "Scene"})["sceneItems"]]
    for enabled in (False, True, False, True):
        for item in ids[1:]:
            ask("SetSceneItemEnabled", {"sceneName": "Scene", "sceneItemId": item, "sceneItemEnabled": enabled})
        time.sleep(0.3)
    ask("CreateScene", {"sceneName": "Other"})
    for scene in ("Other", "Scene", "Other", "Scene"):
        ask("SetCurrentProgramScene", {"sceneName": scene})
        time.sleep(0.4)
    ask("CreateInput", {"sceneName": "Other", "inputName": "Particles 2", "inputKind": "lumivo_particles",
                        "inputSettings": {"preset": 6}})
    time.sleep(0.5)
    ask("RemoveInput", {"inputName": "Particles 2"})
    time.sleep(1.0)
    assert draws_within_a_second(session, "Particles 0")

    # Closed while both sources render.
    assert quit_obs(session) == 0
    log = session.log_text()
    warnings = [l for l in our_log_lines(log) if "draws nothing" in l]
    assert len(warnings) == 2, our_log_lines(log)
    assert "'Particles 1': the source draws nothing until this is mended: amount 1e+12 is outside 0 to 1000" in warnings[0]
    assert "the preset is not one of Plain, Fountain, Jet" in warnings[1]
    assert leaks(log) <= OBS_OWN_LEAKS
