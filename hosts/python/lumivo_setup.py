"""How pip builds the lumivo package: setuptools with a build_ext that runs the project's
CMake build and puts the extension module, liblumivo.so and the particle images into the
package. Shared by setup.py at the project root and in hosts/python, so that
`pip install --no-build-isolation .` works from either.

Environment: LUMIVO_ENGINE_DIR=<a build's bin directory> packages the liblumivo.so and
media/ found there instead of building them (only the module is compiled); LUMIVO_CMAKE_ARGS
adds arguments to the CMake configuration; LUMIVO_JOBS sets the build's parallelism.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_SOURCE = Path(__file__).resolve().parent / "lumivo"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*Lumivo\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("cannot read the project's version from CMakeLists.txt")
    return match.group(1)


def build_jobs():
    """The build's parallelism: LUMIVO_JOBS, else the processors this process may use (its
    share under taskset, a container or a batch job, not the whole machine's)."""
    if os.environ.get("LUMIVO_JOBS"):
        return os.environ["LUMIVO_JOBS"]
    try:
        return str(len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return str(os.cpu_count() or 2)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        engine_dir = os.environ.get("LUMIVO_ENGINE_DIR", "")
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                     "-DLUMIVO_BUILD_TESTS=OFF", "-DLUMIVO_BUILD_BENCH=OFF", f"-DPython_EXECUTABLE={sys.executable}",
                     f"-DLUMIVO_ENGINE_DIR={engine_dir}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("LUMIVO_CMAKE_ARGS", ""))
        targets = ["lumivo_python"] + ([] if engine_dir else ["lumivo", "lumivo_media"])
        jobs = build_jobs()
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs, "--target", *targets], check=True)

        built = build_dir / "python" / "lumivo"
        engine = Path(engine_dir).resolve() if engine_dir else build_dir / "bin"
        package_dir.mkdir(parents=True, exist_ok=True)
        shutil.copy2(next(built.glob("_lumivo*.so")), self.get_ext_fullpath(ext.name))
        # The file itself (wheels hold no links); the module loads it by this name first.
        shutil.copyfile((engine / "liblumivo.so").resolve(), package_dir / "liblumivo.so")
        if (package_dir / "media").exists():
            shutil.rmtree(package_dir / "media")
        shutil.copytree(engine / "media", package_dir / "media")


def setup_lumivo(setup_dir):
    """setup() for a setup.py in setup_dir."""
    scratch = ROOT / "build-python"
    setup(
        name="lumivo",
        version=project_version(),
        description="Lumivo particle effects as numpy frames",
        packages=["lumivo"],
        package_dir={"lumivo": os.path.relpath(PACKAGE_SOURCE, setup_dir)},
        ext_modules=[CMakeExtension("lumivo._lumivo")],
        cmdclass={"build_ext": CMakeBuild},
        python_requires=">=3.9",
        install_requires=["numpy"],
        zip_safe=False,
        # Out of the source tree and of the CMake build directory a checkout may have.
        options={"build": {"build_base": str(scratch)}, "egg_info": {"egg_base": str(scratch)}},
    )
