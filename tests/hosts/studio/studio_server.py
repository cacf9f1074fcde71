"""A running lumivo-studio against its security promises and its preview/export API,
driven over HTTP as the page (or an attacker) would drive it."""
import http.client
import json
import os
import socket
import subprocess
import tempfile
import time
import unittest

STUDIO = os.environ["LUMIVO_STUDIO"]


class Studio:
    def __init__(self, folder):
        self.process = subprocess.Popen([STUDIO, folder, "--no-browser"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        for line in self.process.stdout:
            if line.startswith("http://127.0.0.1:"):
                self.url = line.strip()
                break
        else:
            raise RuntimeError("lumivo-studio printed no address: " + self.process.stderr.read())
        self.port = int(self.url.split(":")[2].split("/")[0])
        self.token = self.url.split("token=")[1]
        self.origin = "http://127.0.0.1:%d" % self.port

    def request(self, method, path, body=None, token=True, host=None, origin=True, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        all_headers = {"Host": host or "127.0.0.1:%d" % self.port}
        if token:
            all_headers["X-Lumivo-Token"] = self.token if token is True else token
        if origin:
            all_headers["Origin"] = self.origin if origin is True else origin
        all_headers.update(headers or {})
        if isinstance(body, str):
            body = body.encode()
        connection.request(method, path, body=body, headers=all_headers)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, data, response

    def close(self):
        """Stops the server as Ctrl+C does; it must end cleanly (under the sanitizers: with
        nothing to report)."""
        self.process.terminate()
        self.process.wait(30)
        errors = self.process.stderr.read()
        if self.process.returncode != 0 or "Sanitizer" in errors:
            raise AssertionError("lumivo-studio ended with %d: %s" % (self.process.returncode, errors))


def look(studio, name):
    status, data, _ = studio.request("GET", "/api/look/" + name)
    assert status == 200
    return data.decode()


class StudioServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        root = cls.temp.name
        cls.folder = os.path.join(root, "folder")
        cls.outside = os.path.join(root, "outside")
        os.makedirs(cls.folder)
        os.makedirs(cls.outside)
        with open(os.path.join(cls.outside, "secret.json"), "w") as f:
            f.write('{"secret": 1}')
        os.symlink(cls.outside, os.path.join(cls.folder, "out"))
        cls.studio = Studio(cls.folder)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.studio.close()
        finally:
            cls.temp.cleanup()

    def test_token_is_required_on_every_api_call(self):
        s = self.studio
        for path in ["/api/catalog", "/api/schema", "/api/frame?t=1", "/api/file?path=a.json", "/api/export",
                     "/api/thumbnail/rain", "/api/look/rain"]:
            self.assertEqual(s.request("GET", path, token=False)[0], 401, path)
            self.assertEqual(s.request("GET", path, token="0" * 64)[0], 401, path)
        self.assertEqual(s.request("POST", "/api/effect?preset=1", token=False)[0], 401)
        self.assertEqual(s.request("GET", "/api/catalog")[0], 200)
        # The page itself carries no secret and needs none.
        self.assertEqual(s.request("GET", "/index.html", token=False)[0], 200)

    def test_foreign_host_is_refused_everywhere(self):
        s = self.studio
        for host in ["evil.example:%d" % s.port, "127.0.0.1", "127.0.0.1:1", "localhost.evil:%d" % s.port]:
            self.assertEqual(s.request("GET", "/api/catalog", host=host)[0], 421, host)
            self.assertEqual(s.request("GET", "/index.html", host=host)[0], 421, host)
        self.assertEqual(s.request("GET", "/api/catalog", host="localhost:%d" % s.port)[0], 200)

    def test_origin_is_checked_on_every_change(self):
        s = self.studio
        target = os.path.join(self.folder, "origin.json")
        for origin in [False, "http://evil.example", "http://127.0.0.1:%d" % (s.port + 1), "null"]:
            self.assertEqual(s.request("PUT", "/api/file?path=origin.json", "{}", origin=origin)[0], 403, origin)
            self.assertEqual(s.request("POST", "/api/effect?preset=1", origin=origin)[0], 403, origin)
            self.assertEqual(s.request("DELETE", "/api/export", origin=origin)[0], 403, origin)
        self.assertFalse(os.path.exists(target))
        self.assertEqual(s.request("PUT", "/api/file?path=origin.json", "{}", origin="http://localhost:%d" % s.port)[0], 200)
        self.assertTrue(os.path.exists(target))

    def test_names_stay_inside_the_folder(self):
        s = self.studio
        outside_before = sorted(os.listdir(self.outside))
        refused = ["../outside/secret.json", os.path.join(self.outside, "secret.json"), "out/secret.json",
                   "a/../../outside/secret.json", "", "out"]
        for name in refused:
            status, data, _ = s.request("GET", "/api/file?path=" + name)
            self.assertEqual(status, 403, name)
            self.assertNotIn(b"\"secret\": 1", data)
        for name in ["../outside/new.json", os.path.join(self.outside, "new.json"), "out/new.json",
                     "a/../../outside/new.json", "out/secret.json"]:
            self.assertEqual(s.request("PUT", "/api/file?path=" + name, "{}")[0], 403, name)
        self.assertEqual(sorted(os.listdir(self.outside)), outside_before)
        with open(os.path.join(self.outside, "secret.json")) as f:
            self.assertEqual(f.read(), '{"secret": 1}')
        # Inside: written whole and read back.
        self.assertEqual(s.request("PUT", "/api/file?path=mine.json", '{"a": 1}')[0], 200)
        self.assertEqual(s.request("GET", "/api/file?path=mine.json")[1], b'{"a": 1}')
        self.assertEqual(s.request("PUT", "/api/file?path=mine.txt", "{}")[0], 400)
        self.assertNotIn("out/secret.json", json.loads(s.request("GET", "/api/catalog")[1])["files"])

    def test_image_names_in_descriptions_stay_inside(self):
        s = self.studio
        base = json.loads(look(s, "confetti"))
        for name in ["../outside/x.png", "/etc/hostname", "out/x.png", "missing-image.png"]:
            description = json.loads(json.dumps(base))
            description["emitters"][0]["images"] = [name]
            status, data, _ = s.request("POST", "/api/effect", json.dumps(description))
            self.assertEqual(status, 422, name)
            self.assertTrue(json.loads(data)["message"].startswith("emitters[0].images[0]: "), data)

    def test_bodies_are_bounded(self):
        s = self.studio
        big = " " * ((1 << 20) + 8192)
        self.assertEqual(s.request("POST", "/api/effect", big)[0], 413)
        self.assertEqual(s.request("PUT", "/api/file?path=big.json", big)[0], 413)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "big.json")))
        # Within the bound but nested a million deep: refused with its line, the server alive.
        status, data, _ = s.request("POST", "/api/effect", "[" * 1000000)
        self.assertEqual(status, 422)
        self.assertTrue(json.loads(data)["message"].startswith("line 1, column "), data)
        self.assertEqual(s.request("POST", "/api/export", '{"width": "wide"}')[0], 400)

    def test_a_refused_description_says_where_and_changes_nothing(self):
        s = self.studio
        self.assertEqual(s.request("POST", "/api/effect", look(s, "sparks-floor"))[0], 200)
        before = s.request("GET", "/api/frame?t=1.5&w=320&h=180&format=png")[1]
        bad = look(s, "sparks-floor").replace('"life"', '"lief"', 1)
        status, data, _ = s.request("POST", "/api/effect", bad)
        self.assertEqual(status, 422)
        message = json.loads(data)["message"]
        self.assertRegex(message, r"^line \d+, column \d+: emitters\[0\]")
        self.assertIn("lief", message)
        self.assertEqual(s.request("GET", "/api/frame?t=1.5&w=320&h=180&format=png")[1], before)

    def test_frames_latest_wins_and_disconnects(self):
        s = self.studio
        self.assertEqual(s.request("POST", "/api/effect", look(s, "fireflies"))[0], 200)
        status, data, response = s.request("GET", "/api/frame?t=2&w=320&h=180&seq=100")
        self.assertEqual((status, data[:2]), (200, b"\xff\xd8"))
        self.assertGreater(float(response.getheader("X-Render-Ms")), 0)
        # An older request than one already asked for is dropped unrendered.
        self.assertEqual(s.request("GET", "/api/frame?t=1&w=320&h=180&seq=99")[0], 204)
        # Clients that go away mid-frame, many at once.
        for _ in range(20):
            raw = socket.create_connection(("127.0.0.1", s.port))
            raw.sendall(("GET /api/frame?t=3&w=1920&h=1080&format=png HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                         "X-Lumivo-Token: %s\r\n\r\n" % (s.port, s.token)).encode())
            raw.close()
        for bad in ["t=-1", "t=nan", "w=5", "w=100000", "format=gif", "bg=color:zz", "bg=picture:../outside/x"]:
            self.assertEqual(s.request("GET", "/api/frame?" + bad)[0], 400, bad)
        png = s.request("GET", "/api/frame?t=2&w=320&h=180&format=png&seq=200")
        self.assertEqual((png[0], png[1][:4]), (200, b"\x89PNG"))
        self.assertIsNone(s.process.poll())

    def test_backgrounds(self):
        s = self.studio
        self.assertEqual(s.request("POST", "/api/effect", look(s, "fireflies"))[0], 200)
        frame = s.request("GET", "/api/frame?t=2&w=64&h=36&format=png&bg=color:ff0000")[1]
        with open(os.path.join(self.folder, "red.png"), "wb") as f:
            f.write(frame)
        with open(os.path.join(self.outside, "blue.png"), "wb") as f:
            f.write(s.request("GET", "/api/frame?t=2&w=64&h=36&format=png&bg=color:0000ff")[1])
        os.symlink(os.path.join(self.outside, "blue.png"), os.path.join(self.folder, "blue.png"))
        self.assertEqual(s.request("GET", "/api/frame?t=2&w=64&h=36&format=png&bg=picture:red.png")[0], 200)
        for bad in ["picture:blue.png", "picture:../outside/blue.png", "picture:" + self.outside + "/blue.png",
                    "picture:mine.json", "colour:ff0000"]:
            self.assertEqual(s.request("GET", "/api/frame?t=2&w=64&h=36&bg=" + bad)[0], 400, bad)
        checker = s.request("GET", "/api/frame?t=0&w=64&h=36&format=png&bg=checker")
        self.assertEqual(checker[0], 200)

    def test_thumbnails(self):
        s = self.studio
        for key in ["rain", "3", "4"]:
            status, data, _ = s.request("GET", "/api/thumbnail/%s?t=2" % key)
            self.assertEqual((status, data[:2]), (200, b"\xff\xd8"), key)
        self.assertNotEqual(s.request("GET", "/api/thumbnail/3?t=2")[1], s.request("GET", "/api/thumbnail/3?t=3")[1])
        for key, status in [("nothing", 404), ("7", 404), ("..%2fx", 404), ("rain?t=-1", 400)]:
            self.assertEqual(s.request("GET", "/api/thumbnail/" + key)[0], status, key)

    def test_one_export_at_a_time_with_progress_and_cancel(self):
        s = self.studio
        self.assertEqual(s.request("POST", "/api/effect", look(s, "embers"))[0], 200)
        job = {"format": "png", "name": "short", "width": 160, "height": 90, "duration": 0.5}
        self.assertEqual(s.request("POST", "/api/export", json.dumps(job))[0], 202)
        state = self.wait_for_export()
        self.assertEqual((state["state"], state["done"], state["total"]), ("done", 15, 15))
        self.assertEqual(len(os.listdir(os.path.join(self.folder, "exports", "short"))), 15)

        # Transparent layers: WebM (VP9) and MOV (QuickTime Animation) keep an alpha channel.
        for form in ["webm", "mov"]:
            self.assertEqual(s.request("POST", "/api/export", json.dumps({**job, "format": form, "name": "layer"}))[0], 202)
            self.assertEqual(self.wait_for_export()["state"], "done")
            probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                    "-show_entries", "stream=width,height,pix_fmt,nb_read_frames:stream_tags=alpha_mode",
                                    "-of", "json", os.path.join(self.folder, "exports", "layer." + form)],
                                   capture_output=True, text=True, check=True)
            stream = json.loads(probe.stdout)["streams"][0]
            self.assertEqual((stream["width"], stream["height"], int(stream["nb_read_frames"])), (160, 90, 15), form)
            if form == "mov":
                self.assertEqual(stream["pix_fmt"], "argb")
            else:  # the VP9 decoder reports yuv420p; the alpha travels as a side channel
                self.assertEqual(stream.get("tags", {}).get("alpha_mode"), "1")
        long_job = {"format": "mp4", "name": "long", "width": 640, "height": 360, "duration": 600}
        self.assertEqual(s.request("POST", "/api/export", json.dumps(long_job))[0], 202)
        self.assertEqual(s.request("POST", "/api/export", json.dumps(job))[0], 409)
        self.assertEqual(s.request("DELETE", "/api/export")[0], 200)
        self.assertEqual(self.wait_for_export()["state"], "cancelled")
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "exports"))), ["layer.mov", "layer.webm", "short"])
        for bad in [{"format": "gif"}, {"name": "../x"}, {"width": 99999}]:
            self.assertEqual(s.request("POST", "/api/export", json.dumps({**job, **bad}))[0], 409, bad)

    def wait_for_export(self):
        for _ in range(600):
            state = json.loads(self.studio.request("GET", "/api/export")[1])
            if state["state"] != "running":
                return state
            time.sleep(0.1)
        self.fail("the export never ended")


if __name__ == "__main__":
    unittest.main()
