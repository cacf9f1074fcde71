# Shared pieces of the editor checks: where the build put the plugins, the engine's command-line
# host and the editors' descriptions; the plugin itself through ctypes, as a frei0r host calls it;
# frames read from raw RGBA renders and from lumivo-render's PNGs; a scratch folder per test
# under the build tree, where artefacts such as screenshots stay.
import ctypes
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

BUILD = pathlib.Path(os.environ.get("LUMIVO_BUILD_DIR", "build")).resolve()
SOURCE = pathlib.Path(__file__).resolve().parent
PROJECTS = SOURCE / "projects"
ARTEFACTS = pathlib.Path(os.environ.get("LUMIVO_EDITOR_ARTEFACTS", BUILD / "tests" / "editors" / "artefacts"))
PLUGIN_DIR = BUILD / "frei0r-1"
LUMIVO_RENDER = BUILD / "bin" / "lumivo-render"
SHARE = BUILD / "share"
# Our plugins first, then the system's: the editors composite tracks with frei0r's cairoblend.
FREI0R_PATH = f"{PLUGIN_DIR}:/usr/lib/frei0r-1"

# The projects' frame: 320x180 at 25 fps.
WIDTH, HEIGHT, FPS = 320, 180, 25


def host_environment(**extra):
    env = dict(os.environ, FREI0R_PATH=FREI0R_PATH, LC_ALL="C.UTF-8")
    env.update(extra)
    return env


def need(*programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        pytest.skip(f"not installed: {' '.join(missing)} (scripts/install-deps.sh editors)")


@pytest.fixture
def scratch(request):
    folder = ARTEFACTS / request.node.name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


class Plugin:
    """One frei0r plugin file, driven through its entry points."""

    def __init__(self, name):
        self.lib = ctypes.CDLL(str(PLUGIN_DIR / f"{name}.so"))
        self.lib.f0r_construct.restype = ctypes.c_void_p
        self.lib.f0r_construct.argtypes = [ctypes.c_uint, ctypes.c_uint]
        self.lib.f0r_destruct.argtypes = [ctypes.c_void_p]
        self.lib.f0r_set_param_value.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
        self.lib.f0r_get_param_value.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
        self.lib.f0r_init()

    def fresh_values(self, settings=()):
        """The doubles a host reads back from an instance after setting `settings` (index, value)."""
        instance = self.lib.f0r_construct(WIDTH, HEIGHT)
        try:
            for index, value in settings:
                v = ctypes.c_double(value)
                self.lib.f0r_set_param_value(instance, ctypes.byref(v), index)
            values = []
            for index in range(7):
                v = ctypes.c_double(-12345.0)
                self.lib.f0r_get_param_value(instance, ctypes.byref(v), index)
                values.append(v.value)
            return values
        finally:
            self.lib.f0r_destruct(instance)


def raw_frames(path, width=WIDTH, height=HEIGHT):
    data = np.memmap(path, dtype=np.uint8, mode="r")
    return data.reshape(-1, height, width, 4)


def lumivo_render(folder, name, *options):
    """One frame of lumivo-render as RGBA, written to folder/name.png and kept there."""
    target = folder / f"{name}.png"
    subprocess.run([str(LUMIVO_RENDER), "-q", "--size", f"{WIDTH}x{HEIGHT}", "--duration", "0", *options, "-o",
                    str(target)], check=True, capture_output=True, timeout=120)
    decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", str(target), "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                             check=True, capture_output=True, timeout=60).stdout
    return np.frombuffer(decoded, dtype=np.uint8).reshape(HEIGHT, WIDTH, 4)


def save_png(frame, path):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", f"{WIDTH}x{HEIGHT}",
                    "-i", "-", str(path)], input=np.ascontiguousarray(frame).tobytes(), check=True, timeout=60)


def differing_pixels(a, b):
    return int((np.abs(a.astype(int) - b.astype(int)).max(axis=2) > 0).sum())


def largest_difference(a, b):
    return int(np.abs(a.astype(int) - b.astype(int)).max())
