# Frames from Python against lumivo-render's PNGs byte for byte, and the arrays' layout:
# shape, dtype, strides, channel order, out= in place, frames().
import numpy as np
import pytest

import lumivo
from conftest import noise, render_cli, write_png

SIZE = (160, 96)
BACKGROUND = (0x20, 0x30, 0x40)
# Forward, backward (restored from a snapshot), inside the fade, past the loop.
TIMES = (1.5, 0.4, 3.8, 9.7)


@pytest.mark.parametrize("preset", lumivo.PRESETS)
def test_every_preset_matches_the_command_line_in_any_seek_order(tmp_path, preset):
    effect = lumivo.Effect(preset, size=SIZE, duration=4.0)
    for t in TIMES:
        expected = render_cli(tmp_path, f"{preset}-{t}", "--preset", preset, "--size", "160x96", "--duration", 4,
                              "--time", t, "--background", "#203040")
        rgba = effect.render(t, background=BACKGROUND)
        assert np.array_equal(rgba[..., :3], expected), f"{preset} at {t} s"
        assert (rgba[..., :3] != BACKGROUND).any(), f"{preset} at {t} s shows no particles"


def test_settings_and_a_picture_background_match_the_command_line(tmp_path):
    picture = noise((96, 160, 3))
    write_png(tmp_path / "under.png", picture)
    expected = render_cli(tmp_path, "settings", "--preset", "2", "--size", "160x96", "--time", 2.2, "--count", 300,
                          "--particle-size", 12.5, "--position", "0.3,0.6", "--aspect", "4:3", "--texture",
                          "particle-2.bmp", "--background", tmp_path / "under.png")
    effect = lumivo.Effect(2, size=SIZE, count=300, particle_size=12.5, position=(0.3, 0.6), aspect=(4, 3),
                           textures=["particle-2.bmp"])
    assert np.array_equal(effect.render(2.2, background=picture, order="rgb"), expected)
    # The same through properties changed on an effect that has rendered before.
    changed = lumivo.Effect("Snow", size=SIZE)
    changed.render(3.0, background=picture, order="rgb")
    changed.preset, changed.count, changed.particle_size = "jet", 300, 12.5
    changed.position, changed.aspect, changed.textures = (0.3, 0.6), (4, 3), "particle-2.bmp"
    assert np.array_equal(changed.render(2.2, background=picture, order="rgb"), expected)


def test_orders_are_one_frame_in_four_layouts(small_jet):
    rgba = small_jet.render(1.0, background=BACKGROUND)
    assert rgba.shape == (64, 96, 4) and rgba.dtype == np.uint8 and rgba.strides == (96 * 4, 4, 1)
    assert rgba.flags.c_contiguous and rgba.flags.writeable
    bgra = small_jet.render(1.0, background=BACKGROUND, order="bgra")
    rgb = small_jet.render(1.0, background=BACKGROUND, order="rgb")
    bgr = small_jet.render(1.0, background=BACKGROUND, order="bgr")
    assert rgb.shape == (64, 96, 3) and rgb.strides == (96 * 3, 3, 1)
    assert np.array_equal(bgra, rgba[..., [2, 1, 0, 3]])
    assert np.array_equal(rgb, rgba[..., :3])
    assert np.array_equal(bgr, rgba[..., 2::-1])
    # The colour is (r, g, b) in every order.
    corner = (0, 0)
    assert tuple(rgba[corner][:3]) == BACKGROUND and tuple(bgr[corner]) == BACKGROUND[::-1]


@pytest.mark.parametrize("order", ["rgba", "bgra", "rgb", "bgr"])
def test_out_is_filled_in_place_whatever_its_strides(small_jet, order):
    channels = len(order)
    expected = small_jet.render(2.0, background=BACKGROUND, order=order)
    packed = np.zeros((64, 96, channels), np.uint8)
    assert small_jet.render(2.0, background=BACKGROUND, out=packed, order=order) is packed
    assert np.array_equal(packed, expected)
    # A view into a larger buffer (padded rows), and one of a reversed channel axis.
    padded = np.full((64, 100, channels), 7, np.uint8)
    view = padded[:, 2:98]
    assert small_jet.render(2.0, background=BACKGROUND, out=view, order=order) is view
    assert np.array_equal(view, expected) and (padded[:, :2] == 7).all() and (padded[:, 98:] == 7).all()
    flipped = np.zeros((64, 96, channels), np.uint8)[..., ::-1]
    small_jet.render(2.0, background=BACKGROUND, out=flipped, order=order)
    assert np.array_equal(flipped, expected)


@pytest.mark.parametrize("order", ["rgba", "bgra", "rgb"])
def test_a_frame_composited_over_itself_in_place(small_jet, order):
    picture = noise((64, 96, len(order)))
    expected = small_jet.render(2.0, background=picture.copy(), order=order)
    frame = picture.copy()
    assert small_jet.render(2.0, background=frame, out=frame, order=order) is frame
    assert np.array_equal(frame, expected)
    # A background that overlaps out without being it: read whole before out is written.
    wide = np.concatenate([picture, picture[:, :8]], axis=1)
    small_jet.render(2.0, background=wide[:, :96], out=wide[:, 8:], order=order)
    assert np.array_equal(wide[:, 8:], expected)


def test_background_arrays_of_any_strides(small_jet):
    picture = noise((64, 96, 4))
    expected = small_jet.render(1.2, background=picture)
    strided = np.zeros((64, 96, 4), np.uint8)[..., ::-1]
    strided[...] = picture
    assert np.array_equal(small_jet.render(1.2, background=strided), expected)
    assert np.array_equal(small_jet.render(1.2, background=np.asfortranarray(picture)), expected)


def test_frames_are_the_renders_at_their_times(tmp_path):
    effect = lumivo.Effect("Snow", size=(64, 48), duration=1.0)
    frames = list(effect.frames(start=0.5, fps=10, background=BACKGROUND, order="rgb"))
    assert [round(t, 9) for t, _ in frames] == [0.5, 0.6, 0.7, 0.8, 0.9]
    for t, frame in frames:
        assert np.array_equal(frame, effect.render(t, BACKGROUND, order="rgb"))
    assert len(list(lumivo.Effect("Snow", size=(64, 48), duration=0).frames(end=0.2, fps=30))) == 6
    with pytest.raises(ValueError, match="needs end"):
        lumivo.Effect("Snow", size=(64, 48), duration=0).frames()


def composite_over(layer, below_rgb):
    """Straight-alpha "over" on the stored values, as editors composite a layer."""
    alpha = layer[..., 3:].astype(np.float64) / 255.0
    return np.rint(layer[..., :3] * alpha + below_rgb * (1.0 - alpha))


# Additive presets saturate to white over white, which no straight-alpha layer can say: their
# layer is exact over black only.
@pytest.mark.parametrize("preset, backgrounds", [("Fountain", [(0, 0, 0)]), ("Burst", [(0, 0, 0)]),
                                                 ("Bubbles", [(0, 0, 0), (255, 255, 255)])])
def test_the_transparent_layer_composited_is_the_render_over_that_colour(preset, backgrounds):
    effect = lumivo.Effect(preset, size=(128, 80))
    layer = effect.render(2.0)
    assert layer.shape == (80, 128, 4) and (layer[..., 3] == 0).any() and (layer[..., 3] > 0).any()
    assert not layer[layer[..., 3] == 0].any(), "colour under zero alpha"
    for colour in backgrounds:
        rendered = effect.render(2.0, background=colour, order="rgb").astype(np.float64)
        assert np.abs(composite_over(layer, np.array(colour)) - rendered).max() <= 1, (preset, colour)
    assert np.array_equal(effect.render(2.0, order="bgra"), layer[..., [2, 1, 0, 3]])


def test_alpha_is_opaque_over_an_opaque_background_and_kept_where_the_picture_is_clear(small_jet):
    assert (small_jet.render(1.5, background=(1, 2, 3))[..., 3] == 255).all()
    assert (small_jet.render(1.5, background=noise((64, 96, 3)), order="rgb") >= 0).all()
    picture = noise((64, 96, 4))
    picture[..., 3] = 255
    assert (small_jet.render(1.5, background=picture)[..., 3] == 255).all()
    # A picture clear on its left half: there the particles' layer lies over it.
    picture[:, :48] = 0
    over = small_jet.render(1.5, background=picture)
    layer = small_jet.render(1.5)
    assert np.array_equal(over[:, :48], layer[:, :48])
    assert (over[:, 48:, 3] == 255).all()


@pytest.mark.parametrize("smooth", [False, True], ids=["linear", "smooth"])
def test_an_emitter_path_matches_the_command_line(tmp_path, smooth):
    text = "0:0.2,0.8 1.5:0.8,0.3 3:0.5,0.5"
    flags = ["--path-smooth"] if smooth else []
    keys = [(0, 0.2, 0.8), (1.5, 0.8, 0.3), (3, 0.5, 0.5)]
    from_text = lumivo.Effect("Jet", size=SIZE, path=text, path_smooth=smooth)
    from_keys = lumivo.Effect("Jet", size=SIZE, path=keys, path_smooth=smooth)
    assert from_keys.path == tuple((float(t), pytest.approx(x), pytest.approx(y)) for t, x, y in keys)
    plain = lumivo.Effect("Jet", size=SIZE)
    for t in (2.2, 0.9):
        expected = render_cli(tmp_path, f"path-{t}", "--preset", "Jet", "--size", "160x96", "--time", t, "--path", text,
                              *flags, "--background", "#203040")
        assert np.array_equal(from_text.render(t, BACKGROUND, order="rgb"), expected)
        assert np.array_equal(from_keys.render(t, BACKGROUND, order="rgb"), expected)
        assert not np.array_equal(plain.render(t, BACKGROUND, order="rgb"), expected)
    # Set and cleared as properties: the frames of an effect made that way.
    plain.path, plain.path_smooth = keys, smooth
    assert np.array_equal(plain.render(2.2, BACKGROUND), from_keys.render(2.2, BACKGROUND))
    plain.path = None
    assert plain.path is None
    assert np.array_equal(plain.render(2.2, BACKGROUND), lumivo.Effect("Jet", size=SIZE).render(2.2, BACKGROUND))


def test_a_preroll_runs_the_effect_ahead_of_the_scripts_time():
    ahead = lumivo.Effect("Snow", size=SIZE, duration=0.0, preroll=6.0)
    plain = lumivo.Effect("Snow", size=SIZE, duration=0.0)
    assert ahead.preroll == 6.0 and plain.preroll == 0.0
    assert np.array_equal(ahead.render(0.0, BACKGROUND), plain.render(6.0, BACKGROUND))
    assert (ahead.render(0.0)[..., 3] > 0).any() and not (plain.render(0.0)[..., 3] > 0).any()
    ahead.preroll = 0.0
    assert np.array_equal(ahead.render(1.0, BACKGROUND), plain.render(1.0, BACKGROUND))
