# Each editor's project, rendered through the editor's own command-line path, gives at the
# keyframes of its keyframed parameter exactly the frames lumivo-render gives with those values
# at those times; its particle layer over the clip below comes within the transparent layer's
# bound. Renders on several threads, frames out of order, are the same bytes as on one.
import re
import subprocess
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest

from conftest import (FPS, HEIGHT, PROJECTS, SHARE, differing_pixels, host_environment, largest_difference, lumivo_render, need,
                      raw_frames, save_png)

BLUE = "#336699"
PRESET_NAMES = ["Plain", "Fountain", "Jet", "Bubbles", "Snow", "Starfield", "Burst"]
GREEN = "#203820"
# The layer is derived for "over" on 8-bit values while the engine blends in linear light: normal
# blending is off by up to about 30 levels in mid-tones (hosts/frei0r/README.md).
LAYER_BOUND = 32


def render_script(project, folder, target, threads):
    """The project with the consumer an editor's export adds: raw RGBA frames, `threads` workers."""
    text = project.read_text()
    consumer = (f' <consumer mlt_service="avformat" target="{target}" f="rawvideo" vcodec="rawvideo" '
                f'pix_fmt="rgba" an="1" real_time="-{threads}"/>\n</mlt>')
    script = folder / f"{project.stem}-render-{threads}.mlt"
    script.write_text(text.replace("</mlt>", consumer))
    return script


def kdenlive_render(folder, threads):
    need("kdenlive_render", "melt")
    target = folder / f"kdenlive-{threads}.rgba"
    script = render_script(PROJECTS / "particles.kdenlive", folder, target, threads)
    # Kdenlive's own renderer, as its render dialog runs it: melt on the script, progress to a log.
    result = subprocess.run(["kdenlive_render", "/usr/bin/melt", str(script), str(target)], capture_output=True,
                            text=True, timeout=600,
                            env=host_environment(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(folder)))
    assert result.returncode == 0, result.stderr
    return raw_frames(target)


def shotcut_render(folder, threads):
    need("melt")
    target = folder / f"shotcut-{threads}.rgba"
    script = render_script(PROJECTS / "particles.mlt", folder, target, threads)
    # Shotcut exports by running melt on the project with its consumer added.
    result = subprocess.run(["melt", "-quiet", str(script)], capture_output=True, text=True, timeout=600,
                            env=host_environment())
    assert result.returncode == 0, result.stderr
    return raw_frames(target)


# (time in the project, lumivo-render options): the filter's keyframes.
KDENLIVE_KEYFRAMES = [(1, ["--position", "0.2,1"]), (2, ["--position", "0.8,1"]), (3, ["--position", "0.5,1"])]
SHOTCUT_KEYFRAMES = [(1, ["--particle-size", "10"]), (2, ["--particle-size", "30"]), (3, ["--particle-size", "20"])]


@pytest.mark.parametrize("editor, render, keyframes", [("kdenlive", kdenlive_render, KDENLIVE_KEYFRAMES),
                                                       ("shotcut", shotcut_render, SHOTCUT_KEYFRAMES)])
def test_filter_frames_are_lumivo_render_at_the_keyframes(editor, render, keyframes, scratch):
    frames = render(scratch, threads=3)
    assert len(frames) == 8 * FPS
    for seconds, options in keyframes:
        expected = lumivo_render(scratch, f"expected-{seconds}s", "--preset", "Fountain", "--background", BLUE,
                                 "--time", str(seconds), *options)
        got = frames[seconds * FPS]
        save_png(got, scratch / f"{editor}-{seconds}s.png")
        assert differing_pixels(expected, got) == 0, f"{editor} at {seconds} s"
        assert (got[..., :3] != [0x33, 0x66, 0x99]).any(axis=2).sum() > 0, "no particles"
    # Between keyframes the value moves, and so do the particles.
    assert differing_pixels(frames[FPS + 12], frames[FPS]) > 0


# Kdenlive's layer is the source plugin, whose time under MLT is the timeline's; Shotcut's is
# the filter over a transparent clip, whose time is the clip's own.
@pytest.mark.parametrize("editor, render, layer_time", [("kdenlive", kdenlive_render, 4.48),
                                                       ("shotcut", shotcut_render, 0.48)])
def test_particle_layer_over_a_clip_is_within_the_layer_bound(editor, render, layer_time, scratch):
    frames = render(scratch, threads=2)
    got = frames[4 * FPS + 12]
    save_png(got, scratch / f"{editor}-layer.png")
    expected = lumivo_render(scratch, "expected-layer", "--preset", "Snow", "--background", GREEN, "--time",
                             str(layer_time))
    plain = lumivo_render(scratch, "plain", "--preset", "Snow", "--background", GREEN, "--time", "0")
    drawn = differing_pixels(expected, plain)
    assert drawn > 0
    # The editor draws the same particles (no more pixels than they cover, most of them) within the bound.
    changed = differing_pixels(got, plain)
    assert drawn // 2 <= changed <= drawn
    assert largest_difference(expected, got) <= LAYER_BOUND


def test_several_render_threads_give_the_bytes_of_one(scratch):
    one = shotcut_render(scratch, threads=1)
    several = shotcut_render(scratch, threads=4)
    assert one.shape == several.shape
    for index in range(len(one)):
        assert np.array_equal(one[index], several[index]), f"frame {index}"


def melt_profile(folder):
    profile = folder / "profile"
    # melt 7.12 crashes on a profile file without a description.
    profile.write_text("description=Lumivo check\nwidth=320\nheight=180\nprogressive=1\nsample_aspect_num=1\n"
                       "sample_aspect_den=1\ndisplay_aspect_num=16\ndisplay_aspect_den=9\nframe_rate_num=25\n"
                       "frame_rate_den=1\ncolorspace=709\n")
    return profile


def melt_filter_frames(folder, name, properties, frames=FPS * 3, background="#000000"):
    """melt's frames (RGBA) of our filter with `properties` over a solid clip."""
    need("melt")
    target = folder / f"{name}.rgba"
    result = subprocess.run(["melt", "-quiet", "-profile", str(melt_profile(folder)), f"color:{background}",
                             f"out={frames - 1}", "-filter", "frei0r.lumivo", *properties, "-consumer",
                             f"avformat:{target}", "f=rawvideo", "vcodec=rawvideo", "pix_fmt=rgba", "an=1"],
                            capture_output=True, text=True, timeout=600, env=host_environment())
    assert result.returncode == 0, result.stderr
    return raw_frames(target), result.stderr


def test_a_users_coloured_image_draws_in_its_own_colours(scratch):
    """Plain's white particles with a picture that is pure red, then pure blue: each draws as
    itself in the editor's frame, not with red and blue swapped."""
    need("ffmpeg")
    for colour, channel in (("red", 0), ("blue", 2)):
        image = scratch / f"{colour}.png"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"color={colour}:size=16x16",
                        "-frames:v", "1", str(image)], check=True, timeout=60)
        frames, _ = melt_filter_frames(scratch, colour, ["preset=0", f"texture0={image}"], frames=FPS)
        got = frames[FPS - 1]
        save_png(got, scratch / f"{colour}-particles.png")
        drawn = got[..., :3].max(axis=2) > 0
        assert drawn.sum() > 50, "no particles"
        other = 2 - channel
        assert (got[..., channel][drawn] > 0).all() and (got[..., other][drawn] == 0).all(), colour
        assert (got[..., 1][drawn] == 0).all(), colour


def test_a_bad_image_shows_a_message_in_the_picture_until_it_is_mended(scratch):
    """The editor's monitor and export show why the particles are missing: the frame as it came
    with one line over its top, and the log says it too."""
    bad = scratch / "bad.png"
    bad.write_text("not a picture\n")
    frames, log = melt_filter_frames(scratch, "bad", ["preset=0.6667", f"texture0={bad}"], frames=FPS, background=BLUE)
    got = np.array(frames[FPS - 1])
    save_png(got, scratch / "bad-image.png")
    assert f"texture {bad}: not an image" in log
    changed = (got[..., :3] != [0x33, 0x66, 0x99]).any(axis=2)
    rows = np.flatnonzero(changed.any(axis=1))
    # One band at the top (about a tenth of the frame's height at most), nothing else touched.
    assert len(rows) > 0 and rows.max() < HEIGHT // 8, rows
    # Mended (the image cleared), the effect is back.
    frames, _ = melt_filter_frames(scratch, "mended", ["preset=0.6667", "texture0="], frames=FPS, background=BLUE)
    expected = lumivo_render(scratch, "snow", "--preset", "Snow", "--background", BLUE, "--time", str((FPS - 1) / FPS))
    assert differing_pixels(expected, frames[FPS - 1]) == 0


def editors_head_start():
    """The head start (the plugin's preroll) each editor gives a new effect, in seconds: Kdenlive's
    looks' and Shotcut's."""
    kdenlive = ElementTree.parse(SHARE / "kdenlive" / "effects" / "lumivo_snow.xml").getroot()
    preroll = next(p for p in kdenlive.iter("parameter") if p.get("name") == "preroll")
    shotcut = (SHARE / "shotcut" / "qml" / "filters" / "lumivo" / "presets.js").read_text()
    return (float(preroll.get("default")) * float(preroll.get("factor")),
            float(re.search(r"var defaultPrerollSeconds = ([0-9.]+);", shotcut).group(1)))


@pytest.mark.parametrize("preset", range(7))
def test_the_editors_head_start_shows_every_preset_under_way_from_the_first_frame(preset, scratch):
    kdenlive, shotcut = editors_head_start()
    assert kdenlive == shotcut
    got, _ = melt_filter_frames(scratch, "first", [f"preset={preset / 6}", f"preroll={kdenlive / 100}"], frames=2,
                                background=BLUE)
    save_png(got[0], scratch / "first-frame.png")
    expected = lumivo_render(scratch, "expected", "--preset", PRESET_NAMES[preset], "--background", BLUE, "--time",
                             str(kdenlive))
    assert differing_pixels(expected, got[0]) == 0
    # Not the empty start (Plain's hundred small squares cover the least, 0.4 % of the frame).
    assert (got[0][..., :3] != [0x33, 0x66, 0x99]).any(axis=2).mean() > 0.002


# The Particles control's steps, in percent (the plugin's amount is a share of 400 %).
PARTICLE_STEPS = [0, 1, 2, 50, 99, 100, 101, 200, 399, 400]


@pytest.mark.parametrize("preset, value", [("Fountain", 0.1667), ("Snow", 0.6667)])
def test_every_step_of_the_particles_control_changes_the_frames_from_the_start(preset, value, scratch):
    """Within six seconds (Snow falls in from above the frame) every step of Particles draws other
    frames, and more is more: a preset releases its particles at its own pace, so the control
    scales the pace with the count (before, Fountain's 100 %, 200 % and 400 % were the same
    frames for 20 s)."""
    frames = {}
    for step in PARTICLE_STEPS:
        got, _ = melt_filter_frames(scratch, f"{preset}-{step}", [f"preset={value}", f"amount={step / 400}"],
                                    frames=6 * FPS + 1)
        frames[step] = np.array(got[::FPS])
    for step in (100, 400):
        save_png(frames[step][-1], scratch / f"{preset}-{step}.png")
    for a, b in zip(PARTICLE_STEPS, PARTICLE_STEPS[1:]):
        assert not np.array_equal(frames[a], frames[b]), f"{preset}: {a} % and {b} % draw the same frames"
    lit = {step: int((frame[-1][..., :3].max(axis=2) > 0).sum()) for step, frame in frames.items()}
    assert lit[0] < lit[50] < lit[100] < lit[200] < lit[400], lit


def test_a_preset_picked_later_in_melt_is_that_preset_with_the_relative_controls(scratch):
    """What Kdenlive writes once the user has moved the relative controls and then picked Snow in
    place of Fountain (here the preset changes at 2 s): each preset drawn as designed, with twice
    their size, the emitter a fifth of the frame right and three tenths of it down from its own
    place (Particles: test_every_step_of_the_particles_control...)."""
    need("melt")
    profile = scratch / "profile"
    # melt 7.12 crashes on a profile file without a description.
    profile.write_text("description=Lumivo check\nwidth=320\nheight=180\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
                       "display_aspect_num=16\ndisplay_aspect_den=9\nframe_rate_num=25\nframe_rate_den=1\n"
                       "colorspace=709\n")
    target = scratch / "preset-change.rgba"
    result = subprocess.run(["melt", "-quiet", "-profile", str(profile), f"color:{BLUE}", "out=99", "-filter",
                             "frei0r.lumivo", "preset=00:00:00.000|=0.1667;00:00:02.000|=0.6667", "milliseconds=0",
                             "duration=0", "amount=0.25", "scale=0.5", "offset_x=0.6", "offset_y=0.8", "-consumer",
                             f"avformat:{target}", "f=rawvideo", "vcodec=rawvideo", "pix_fmt=rgba", "an=1",
                             "real_time=-2"], capture_output=True, text=True, timeout=600, env=host_environment())
    assert result.returncode == 0, result.stderr
    frames = raw_frames(target)
    # Fountain: 20000 particles of size 20 from the bottom edge; Snow: 300 of size 20 from a
    # tenth of the frame above the top edge.
    for seconds, preset, count, size, position in ((1, "Fountain", 20000, 40, "0.7,1.6"),
                                                   (3, "Snow", 300, 40, "0.7,0.5")):
        expected = lumivo_render(scratch, f"{preset}-{seconds}s", "--preset", preset, "--background", BLUE,
                                 "--count", str(count), "--particle-size", str(size), "--position", position,
                                 "--time", str(seconds))
        got = frames[seconds * FPS]
        save_png(got, scratch / f"melt-{preset}-{seconds}s.png")
        assert differing_pixels(expected, got) == 0, f"{preset} at {seconds} s"
        assert (got[..., :3] != [0x33, 0x66, 0x99]).any(axis=2).sum() > 0, "no particles"
