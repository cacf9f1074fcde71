"""OBS Studio under Xvfb with Mesa's software OpenGL, set up from nothing in a folder of its own:
a home whose ~/.config/obs-studio holds a profile (canvas, frame rate, recording), a scene
collection, obs-websocket on localhost without a password, and our module in the per-user
plugin layout (a link to the build tree's, or none when the system's install is under test)."""
import configparser
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import time

PROFILE = "Lumivo"
COLLECTION = "Lumivo"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_ini(path, sections):
    parser = configparser.RawConfigParser()
    parser.optionxform = str  # OBS's keys are case-sensitive
    for name, values in sections.items():
        parser[name] = {k: str(v) for k, v in values.items()}
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w") as f:
        parser.write(f, space_around_delimiters=False)


def scene_item(name, item_id, blend="normal"):
    return {"name": name, "source_uuid": "", "visible": True, "locked": False, "rot": 0.0,
            "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}, "align": 5, "bounds_type": 0,
            "bounds_align": 0, "bounds": {"x": 0.0, "y": 0.0}, "crop_left": 0, "crop_top": 0, "crop_right": 0,
            "crop_bottom": 0, "id": item_id, "group_item_backup": False, "scale_filter": "disable",
            "blend_method": "default", "blend_type": blend}


def collection(picture, particles, blend="normal"):
    """A scene of a picture with our source over it; `particles` is a dict of our settings
    (or a list of them, one source each), composited with the scene items' blending mode `blend`."""
    many = particles if isinstance(particles, list) else [particles]
    items = [scene_item("Picture", 1)] + [scene_item(f"Particles {i}", i + 2, blend) for i in range(len(many))]
    sources = [
        {"id": "scene", "versioned_id": "scene", "name": "Scene", "uuid": "",
         "settings": {"items": items, "id_counter": len(items), "custom_size": False}},
        {"id": "image_source", "versioned_id": "image_source", "name": "Picture", "settings": {"file": str(picture)}},
    ] + [{"id": "lumivo_particles", "versioned_id": "lumivo_particles", "name": f"Particles {i}", "settings": s}
         for i, s in enumerate(many)]
    return {"name": COLLECTION, "current_scene": "Scene", "current_program_scene": "Scene",
            "scene_order": [{"name": "Scene"}], "sources": sources, "groups": [], "transitions": [],
            "current_transition": "Fade", "transition_duration": 300}


class ObsSession:
    def __init__(self, folder, module_dir=None, width=640, height=360, fps=30, recordings=None):
        self.folder = pathlib.Path(folder)
        self.home = self.folder / "home"
        self.config = self.home / ".config" / "obs-studio"
        self.recordings = pathlib.Path(recordings or self.folder / "recordings")
        self.width, self.height, self.fps = width, height, fps
        self.port = free_port()
        self.module_dir = module_dir
        self.xvfb = self.obs = None

    def prepare(self, scene_collection):
        shutil.rmtree(self.home, ignore_errors=True)
        self.recordings.mkdir(parents=True, exist_ok=True)
        write_ini(self.config / "global.ini", {
            "General": {"FirstRun": "true", "LastVersion": "486539266", "ConfirmOnExit": "false",
                        "EnableAutoUpdates": "false"},
            "Basic": {"Profile": PROFILE, "ProfileDir": PROFILE, "SceneCollection": COLLECTION,
                      "SceneCollectionFile": COLLECTION},
            "OBSWebSocket": {"FirstLoad": "false", "ServerEnabled": "true", "ServerPort": self.port,
                             "AlertsEnabled": "false", "AuthRequired": "false"},
        })
        write_ini(self.config / "basic" / "profiles" / PROFILE / "basic.ini", {
            "General": {"Name": PROFILE},
            "Video": {"BaseCX": self.width, "BaseCY": self.height, "OutputCX": self.width, "OutputCY": self.height,
                      "FPSType": 1, "FPSInt": self.fps, "ColorFormat": "I444", "ColorSpace": "709",
                      "ColorRange": "Full", "ScaleType": "bicubic"},
            "Output": {"Mode": "Simple"},
            "SimpleOutput": {"FilePath": str(self.recordings), "RecFormat": "mkv", "RecQuality": "HQ",
                             "RecEncoder": "x264", "Preset": "veryfast", "FileNameWithoutSpace": "true"},
            "Audio": {"SampleRate": 48000, "ChannelSetup": "Stereo"},
        })
        scenes = self.config / "basic" / "scenes"
        scenes.mkdir(parents=True, exist_ok=True)
        (scenes / f"{COLLECTION}.json").write_text(json.dumps(scene_collection, indent=1))
        if self.module_dir:
            plugins = self.config / "plugins"
            plugins.mkdir(parents=True, exist_ok=True)
            (plugins / "lumivo-particles").symlink_to(self.module_dir)

    def environment(self, display):
        # Nothing of the caller's (a system install must work with a bare environment) but the
        # sanitizer's runtime and options, for the module built with it.
        env = {"HOME": str(self.home), "PATH": "/usr/bin:/bin", "DISPLAY": display, "LC_ALL": "C.UTF-8",
               "LIBGL_ALWAYS_SOFTWARE": "1", "XDG_RUNTIME_DIR": str(self.folder), "QT_QPA_PLATFORM": "xcb"}
        for name in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start(self, *arguments):
        display = f":{100 + os.getpid() % 800}"
        self.xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        self.display = display
        self.obs_output = open(self.folder / "obs-stdout.txt", "w")
        self.obs = subprocess.Popen(["obs", "--disable-updater", "--disable-shutdown-check",
                                     "--disable-missing-files-check", "--collection", COLLECTION,
                                     "--profile", PROFILE, *arguments],
                                    cwd=self.folder, env=self.environment(display), stdout=self.obs_output,
                                    stderr=subprocess.STDOUT, start_new_session=True)

    def wait_for_websocket(self, timeout=60):
        import websocket
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.obs.poll() is not None:
                raise RuntimeError(f"OBS exited ({self.obs.returncode}) before it listened; log: {self.log_text()[-2000:]}")
            try:
                self.ws = websocket.create_connection(f"ws://127.0.0.1:{self.port}", timeout=10)
                hello = json.loads(self.ws.recv())
                assert hello["op"] == 0
                self.ws.send(json.dumps({"op": 1, "d": {"rpcVersion": 1, "eventSubscriptions": 0}}))
                assert json.loads(self.ws.recv())["op"] == 2
                self.request_id = 0
                return
            except (ConnectionError, OSError):
                time.sleep(0.5)
        raise RuntimeError("OBS's websocket did not answer")

    def request(self, kind, data=None):
        self.request_id += 1
        self.ws.send(json.dumps({"op": 6, "d": {"requestType": kind, "requestId": str(self.request_id),
                                                "requestData": data or {}}}))
        while True:
            message = json.loads(self.ws.recv())
            if message["op"] == 7 and message["d"]["requestId"] == str(self.request_id):
                status = message["d"]["requestStatus"]
                if not status["result"]:
                    raise RuntimeError(f"{kind} failed: {status}")
                return message["d"].get("responseData", {})

    def screenshot(self, path):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", "1600x1000", "-i",
                        self.display, "-frames:v", "1", str(path)], check=True)

    def close(self, timeout=60):
        """Closes OBS's window as a user would (xdotool), then waits for it to exit."""
        if self.obs and self.obs.poll() is None:
            env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin"}
            subprocess.run(["xdotool", "search", "--class", "obs", "windowclose"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.obs.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.obs.pid, signal.SIGKILL)
                self.obs.wait()
                raise RuntimeError("OBS did not exit when its window was closed")
        return self.obs.returncode

    def stop(self):
        if self.obs and self.obs.poll() is None:
            os.killpg(self.obs.pid, signal.SIGKILL)
            self.obs.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    def log_text(self):
        logs = sorted((self.config / "logs").glob("*.txt")) if (self.config / "logs").exists() else []
        return logs[-1].read_text(errors="replace") if logs else ""
