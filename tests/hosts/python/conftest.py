# Shared pieces of the Python package's tests: lumivo-render as the reference host, PNG
# reading and writing through PyAV (ffmpeg's own codec), small effects.
import os
import subprocess

import av
import numpy as np
import pytest

import lumivo

RENDER = os.environ.get("LUMIVO_RENDER", "")


def read_png(path):
    """The PNG's pixels as an (height, width, 3) RGB array."""
    with av.open(str(path)) as container:
        frame = next(container.decode(video=0))
        return frame.to_ndarray(format="rgb24")


def write_png(path, rgb):
    with av.open(str(path), "w") as container:
        stream = container.add_stream("png")
        stream.width, stream.height = rgb.shape[1], rgb.shape[0]
        stream.pix_fmt = "rgb24"
        container.mux(stream.encode(av.VideoFrame.from_ndarray(rgb, format="rgb24")))
        container.mux(stream.encode(None))


def render_cli(tmp_path, name, *args):
    """One frame by lumivo-render, as RGB."""
    if not RENDER:
        pytest.skip("LUMIVO_RENDER is not set")
    out = tmp_path / f"{name}.png"
    subprocess.run([RENDER, "--quiet", *map(str, args), "-o", str(out)], check=True)
    return read_png(out)


@pytest.fixture
def small_jet():
    return lumivo.Effect("Jet", size=(96, 64), duration=4.0)


def noise(shape, seed=7):
    return np.random.default_rng(seed).integers(0, 256, size=shape, dtype=np.uint8)
