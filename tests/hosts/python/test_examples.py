# The examples, run as a user runs them, at small sizes.
import os
import subprocess
import sys
from pathlib import Path

import av
import numpy as np
import pytest

import lumivo

EXAMPLES = Path(os.environ["LUMIVO_SOURCE_DIR"]) / "examples"


def run(script, *args, cwd):
    result = subprocess.run([sys.executable, str(EXAMPLES / script), *map(str, args)], capture_output=True,
                            text=True, cwd=cwd, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_the_pyav_clip_has_every_frame_with_the_effect_over_the_gradient(tmp_path):
    out = tmp_path / "clip.mp4"
    assert "30 frames of Jet at 128x72" in run("pyav_clip.py", "-o", out, "--preset", "2", "--size", "128x72",
                                               "--seconds", 1, "--fps", 30, cwd=tmp_path)
    with av.open(str(out)) as container:
        frames = [f.to_ndarray(format="rgb24") for f in container.decode(video=0)]
    assert len(frames) == 30 and frames[0].shape == (72, 128, 3)
    # H.264 is lossy: the frame at 0.5 s looks like the effect over the gradient, not exactly.
    sys.path.insert(0, str(EXAMPLES))
    import pyav_clip
    expected = pyav_clip.gradient(128, 72, 0.5)
    lumivo.Effect(2, size=(128, 72), duration=1.0).render(0.5, background=expected, out=expected, order="rgb")
    assert np.abs(frames[15].astype(int) - expected).mean() < 4


@pytest.mark.parametrize("mode", [[], ["--processes"]], ids=["threads", "processes"])
def test_the_dask_frames_equal_a_single_threaded_run(tmp_path, mode):
    pytest.importorskip("distributed")
    out = run("dask_frames.py", "--size", "96x64", "--frames", 12, "--block", 3, "--workers", 2, *mode, cwd=tmp_path)
    assert "12 frames of Fountain at 96x64 in 4 tasks" in out and "identical to the single-threaded run" in out
