# The package as users install it: cmake --install into a prefix, and pip install from the
# project root into a virtual environment that sees Debian's numpy. Each installed package
# must load its own engine library and images and render the build tree's bytes. The pip
# build takes liblumivo.so and the images from this build (LUMIVO_ENGINE_DIR) and compiles
# only the module, to stay short.
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import lumivo

BUILD = Path(lumivo.__file__).resolve().parents[2]
SOURCE = Path(os.environ["LUMIVO_SOURCE_DIR"])
CHECK = """
import json, sys
import numpy as np
import lumivo, lumivo._lumivo as m
frame = lumivo.Effect("Bubbles", size=(64, 48)).render(2.0, background=(5, 10, 20))
np.save(sys.argv[1], frame)
print(json.dumps({"package": lumivo.__file__, "library": m.engine_library, "media": m.media_directories}))
"""


def run_check(python, tmp_path, env=None):
    result = subprocess.run([str(python), "-c", CHECK, str(tmp_path / "frame.npy")], capture_output=True, text=True,
                            cwd=tmp_path, env=env, timeout=120)
    assert result.returncode == 0, result.stderr
    import json
    return json.loads(result.stdout), np.load(tmp_path / "frame.npy")


def expected_frame():
    return lumivo.Effect("Bubbles", size=(64, 48)).render(2.0, background=(5, 10, 20))


def test_cmake_install_puts_the_package_where_python_finds_it(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], check=True, capture_output=True)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "dist-packages"
    found, frame = run_check(sys.executable, tmp_path, {**os.environ, "PYTHONPATH": str(site)})
    assert found["package"].startswith(str(site))
    assert found["library"] == str(prefix / "lib" / "liblumivo.so.0")
    assert found["media"] == [str(prefix / "share" / "lumivo" / "media")]
    assert np.array_equal(frame, expected_frame())


@pytest.mark.skipif(not (SOURCE / "setup.py").exists(), reason="no setup.py")
def test_pip_install_from_the_project_root_into_a_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {**os.environ, "LUMIVO_ENGINE_DIR": str(BUILD / "bin"), "LUMIVO_JOBS": "2"}
    env.pop("PYTHONPATH", None)
    subprocess.run([str(venv / "bin" / "pip"), "install", "--quiet", "--no-build-isolation", "--no-index",
                    "--no-deps", str(SOURCE)], check=True, env=env, cwd=tmp_path, timeout=600)
    env.pop("LUMIVO_ENGINE_DIR")
    found, frame = run_check(venv / "bin" / "python", tmp_path, env)
    package = Path(found["package"]).parent
    assert package.is_relative_to(venv)
    assert found["library"] == str(package / "liblumivo.so")
    assert found["media"][0] == str(package / "media")
    assert np.array_equal(frame, expected_frame())


def test_the_build_takes_the_processors_this_process_may_use(tmp_path):
    # One processor allowed (as under taskset or a batch job's share): one build job.
    first = min(os.sched_getaffinity(0))
    code = (f"import os, sys; os.sched_setaffinity(0, {{{first}}}); sys.path.insert(0, sys.argv[1]); "
            "import lumivo_setup; print(lumivo_setup.build_jobs())")
    env = {k: v for k, v in os.environ.items() if k != "LUMIVO_JOBS"}
    result = subprocess.run([sys.executable, "-c", code, str(SOURCE / "hosts" / "python")], capture_output=True,
                            text=True, env=env, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "1"
