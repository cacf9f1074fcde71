# Bad input gets a Python exception with a message that names the problem, never a crash,
# and leaves the effect as it was.
import math
import re
import subprocess
import sys

import numpy as np
import pytest

import lumivo

SMALL = {"size": (32, 24)}


@pytest.mark.parametrize("kwargs, error, message", [
    ({"preset": "Sparkle"}, ValueError, "unknown preset 'Sparkle'; choose one of Plain, Fountain"),
    ({"preset": 7}, ValueError, "preset index 7 is out of range"),
    ({"preset": -1}, ValueError, "out of range"),
    ({"preset": 1.5}, TypeError, "whole number"),
    ({"preset": None}, TypeError, "whole number"),
    ({"size": (0, 24)}, ValueError, "each side from 1 to 16384"),
    ({"size": (32, 16385)}, ValueError, "not \\(32, 16385\\)"),
    ({"size": (2**70, 24)}, ValueError, "each side"),
    ({"size": (32,)}, TypeError, "a pair"),
    ({"size": "32x24"}, TypeError, "a pair"),
    ({"size": (32.0, 24)}, TypeError, "whole number"),
    ({"duration": math.nan}, ValueError, "duration must be a finite number"),
    ({"duration": -1}, ValueError, "duration"),
    ({"duration": math.inf}, ValueError, "duration"),
    ({"count": -1}, ValueError, "count must be from 0 to 8388608"),
    ({"count": 8388609}, ValueError, "count"),
    ({"count": True}, TypeError, "count must be a whole number, not bool"),
    ({"particle_size": math.nan}, ValueError, "particle_size"),
    ({"particle_size": -2}, ValueError, "particle_size"),
    ({"position": (0.5, math.inf)}, ValueError, "position"),
    ({"position": (0.5, "top")}, TypeError, "position y must be a number"),
    ({"aspect": (16, 0)}, ValueError, "aspect"),
    ({"aspect": (3000000, 1)}, ValueError, "aspect"),
    ({"textures": []}, ValueError, "one to three"),
    ({"textures": ["a.png"] * 4}, ValueError, "one to three"),
    ({"textures": [b"Jet2.png"]}, TypeError, "str"),
    ({"textures": 5}, TypeError, "textures"),
    ({"path_smooth": 1}, TypeError, "path_smooth must be True or False, not int"),
    ({"preroll": -0.5}, ValueError, "preroll must be a finite number of seconds, 0 or more"),
    ({"preroll": math.nan}, ValueError, "preroll"),
])
def test_bad_arguments_are_refused(kwargs, error, message):
    with pytest.raises(error, match=message):
        lumivo.Effect(**{**SMALL, **kwargs})


def test_a_missing_image_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError, match="image not found: nowhere.png") as raised:
        lumivo.Effect("Jet", textures=["Jet2.png", "nowhere.png"], **SMALL)
    assert raised.value.filename == "nowhere.png"
    with pytest.raises(FileNotFoundError):
        lumivo.Effect("Jet", textures=tmp_path / "missing.png", **SMALL)
    # A file that is no image, and a directory, are refused with the decoder's reason.
    (tmp_path / "notes.png").write_text("not an image")
    with pytest.raises(ValueError, match="image .*notes.png: "):
        lumivo.Effect("Jet", textures=[tmp_path / "notes.png"], **SMALL)
    with pytest.raises(ValueError, match="is a directory"):
        lumivo.Effect("Jet", textures=[str(tmp_path)], **SMALL)


@pytest.mark.parametrize("args, kwargs, error, message", [
    ((math.nan,), {}, ValueError, "the time must be a finite number of seconds, 0 or more, not nan"),
    ((math.inf,), {}, ValueError, "not inf"),
    ((-0.5,), {}, ValueError, "not -0.5"),
    (("1",), {}, TypeError, "the time must be a number"),
    ((1.0,), {"order": "argb"}, ValueError, "order must be 'rgba', 'bgra', 'rgb' or 'bgr'"),
    ((1.0, (1, 2)), {}, TypeError, "background must be None"),
    ((1.0, (0, 0, 300)), {}, ValueError, "0 to 255"),
    ((1.0, "navy"), {}, TypeError, "background"),
    ((1.0, np.zeros((24, 32, 3), np.uint8)), {}, ValueError, "background must have shape \\(24, 32, 4\\)"),
    ((1.0, np.zeros((24, 32, 4), np.float32)), {}, ValueError, "background must have dtype uint8, not float32"),
    ((1.0, None, np.zeros((24, 32, 4), np.uint8)), {"order": "rgb"}, ValueError, "out must have shape \\(24, 32, 3\\)"),
    ((1.0, None, np.zeros((32, 24, 4), np.uint8)), {}, ValueError, "not \\(32, 24, 4\\)"),
    ((1.0, None, np.zeros((24 * 32 * 4,), np.uint8)), {}, ValueError, "not \\(3072,\\)"),
    ((1.0, None, np.zeros((24, 32, 4), np.int16)), {}, ValueError, "dtype uint8, not int16"),
    ((1.0, None, np.zeros((24, 32, 4), np.int8)), {}, ValueError, "dtype uint8, not int8"),
    ((1.0, None, bytearray(24 * 32 * 4)), {}, TypeError, "out must be a numpy array"),
])
def test_bad_render_arguments_are_refused(args, kwargs, error, message):
    effect = lumivo.Effect("Snow", **SMALL)
    with pytest.raises(error, match=message):
        effect.render(*args, **kwargs)
    assert effect.render(1.0, (0, 0, 0)).shape == (24, 32, 4)  # still whole


def test_a_read_only_out_is_refused_and_left_alone():
    effect = lumivo.Effect("Snow", **SMALL)
    out = np.zeros((24, 32, 4), np.uint8)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="out is read-only"):
        effect.render(1.0, (9, 9, 9), out)
    assert not out.any()


def test_bad_property_values_keep_the_old_ones():
    effect = lumivo.Effect("Fountain", count=400, **SMALL)
    before = effect.render(1.0, (0, 0, 0))
    for name, value, error in [("preset", "nothing", ValueError), ("size", (0, 0), ValueError),
                               ("count", 10**12, ValueError), ("duration", math.nan, ValueError),
                               ("position", (1, 2, 3), TypeError), ("textures", ["missing.png"],
                               FileNotFoundError), ("aspect", (0, 1), ValueError)]:
        with pytest.raises(error):
            setattr(effect, name, value)
    assert effect.preset == "Fountain" and effect.size == (32, 24) and effect.count == 400
    assert np.array_equal(effect.render(1.0, (0, 0, 0)), before)


def test_a_failed_bring_up_is_a_runtime_error_with_the_result_code():
    # Under a 2 GiB address-space cap the device of a 16384 x 16384 frame cannot be had.
    script = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (1 << 31, 1 << 31))
import lumivo
try:
    lumivo.Effect("Jet", size=(16384, 16384))
except RuntimeError as error:
    print(error)
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert re.fullmatch(r"engine initialisation failed \(0x8[0-9A-F]{7}\) for Jet at 16384x16384\n", result.stdout)


@pytest.mark.parametrize("path, error, message", [
    ("", ValueError, "path: a path needs at least one key"),
    ("0:0.2,0.9 0:0.5,0.5", ValueError, "key 2 .* does not come after"),
    ("1:0.2", ValueError, "is not T:X,Y"),
    ([], ValueError, "a path has 1 to 4096 keys"),
    ([(0, 0.5, 0.5)] + [(t, 0.5, 0.5) for t in range(1, 4097)], ValueError, "1 to 4096 keys .*, not 4097 "),
    ([(t, 0.5, 0.5) for t in range(5000)], ValueError, "1 to 4096 keys .*, not 5000 "),
    ([(1, 0.5, 0.5), (0.5, 0.5, 0.5)], ValueError, "path key 2 does not come after"),
    ([(0, math.nan, 0.5)], ValueError, "path key 1 is not three finite numbers"),
    ([(0, 0.5)], TypeError, "a path key must be \\(t, x, y\\)"),
    ([(0, "x", 0.5)], TypeError, "x must be a number"),
    (5, TypeError, "path must be a list"),
])
def test_bad_paths_are_refused(path, error, message):
    with pytest.raises(error, match=message):
        lumivo.Effect("Jet", path=path, **SMALL)
