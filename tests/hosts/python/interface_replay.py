"""Replays the public-interface fuzz inputs (tests/fuzz) through the Python package: each
byte string becomes a sequence of Effect constructions, property changes and renders with
the values a careless or hostile script could pass. Every call must return or raise one of
the documented exceptions; anything else (another exception, a crash, a frame of the wrong
shape, a render that differs when repeated) fails. Work per input is bounded like the C++
driver's: small frames, few particles, a drawing budget.

    interface_replay.py FILE_OR_DIRECTORY...
"""
import math
import os
import struct
import sys

import numpy as np

import lumivo

DOCUMENTED = (ValueError, TypeError, FileNotFoundError, RuntimeError)
MAX_AREA = 1 << 14       # frames larger than this (and legal) are narrowed
MAX_COUNT = 2000         # legal counts above this are folded below it
DRAW_BUDGET = 2e6        # particles x pixels per input

# Each table: values a script means, then values it should not pass.
SIDES = ([1, 2, 3, 17, 64, 100, 257, 801, 16384], [0, -1, 16385, 2**31, 2**64, 1.5, None, "64", (8,)])
COUNTS = ([0, 1, 2, 33, 100, 600, 4000, 8388608, None, None], [-1, 8388609, 2**63, 2.0, True, "9"])
PRESETS = ([0, 1, 2, 3, 4, 5, 6, "Jet", "snow", "BURST", "plain", "3"],
           [7, -1, "all", "", None, 2.5, "Sparkle", "\ud800", "Jet\0"])
FLOATS = ([0.0, -0.0, 0.5, 1.0, -1.0, 5.0, 25.0, 100.0, 1e-40, 7], [101.0, 3e38, math.inf, -math.inf, math.nan, None, "1"])
TIMES = ([0.0, -0.0, 0.01, 0.5, 1.0, 5.005, 10.0, 60.0, 1e9, 4.9e-324, sys.float_info.max, 3600.0, 1e12,
          86400.0 * 365, 5], [-0.01, -1.0, -1e300, math.inf, -math.inf, math.nan, "2", None])
ASPECTS = ([1, 3, 4, 9, 16, 1000, 2000000], [0, -1, 2000001, 2**31, 1.0, None])
NAMES = (["particle-2.bmp", "Jet2.png", "SNOW.png", "particle-2.PNG", "explosion.png"],
         [None, "", "missing.png", "/dev/zero", "/", "../../../../../../etc/passwd", "\ud800.png", "a" * 600,
          b"Jet2.png", 3, "Jet2.png\0.txt"])
ORDERS = (["rgba", "bgra", "rgb", "bgr"], ["RGBA", "", "argb", None])
PATHS = ([None, "0:0.2,0.9 4:0.8,0.9", [(0, 0.5, 0.5)], [(0, 0.1, 0.1), (0.5, 0.9, 0.9), (9, -50, 50)],
          "1e-300:0,0;1e300:1,1"], ["", "0:1,1 0:1,1", [(0, math.nan, 0)], [(1, 0, 0), (0, 0, 0)], [], [(0, 0)], 4,
                                    "0:0.5,0.5" * 3000, [(t, 0.5, 0.5) for t in range(4097)]])

class Reader:
    def __init__(self, data):
        self.data, self.position = data, 0

    def at_end(self):
        return self.position >= len(self.data)

    def byte(self):
        if self.at_end():
            return 0
        self.position += 1
        return self.data[self.position - 1]

    def raw(self, fmt):
        size = struct.calcsize(fmt)
        return struct.unpack(fmt, bytes(self.byte() for _ in range(size)))[0]

    def pick(self, table, raw=None):
        """Mostly a good value, sometimes a bad one or (with raw) any bit pattern."""
        good, bad = table
        b = self.byte()
        if b < 0xC0 or (b >= 0xF0 and not raw):
            return good[b % len(good)]
        return bad[b % len(bad)] if b < 0xF0 else self.raw(raw)


class Session:
    def __init__(self, reader):
        self.r = reader
        self.effects = [None, None]
        self.draw_left = DRAW_BUDGET

    def call(self, function, *args, **kwargs):
        try:
            return function(*args, **kwargs)
        except DOCUMENTED:
            return None

    def side(self):
        return self.r.pick(SIDES, "<i")

    def size(self):
        w, h = self.side(), self.side()
        if all(isinstance(v, int) and 1 <= v <= 16384 for v in (w, h)) and w * h > MAX_AREA:
            if w >= h:
                h = max(1, MAX_AREA // w)
            else:
                w = max(1, MAX_AREA // h)
        return (w, h)

    def count(self):
        c = self.r.pick(COUNTS, "<i")
        if isinstance(c, int) and not isinstance(c, bool) and MAX_COUNT < c <= 8388608:
            c %= MAX_COUNT + 1
        return c

    def textures(self):
        n = self.r.byte() % 5
        if n == 0:
            return None
        names = [self.r.pick(NAMES) for _ in range(n)]
        return names[0] if n == 4 else names

    def new_effect(self):
        kwargs = {}
        fields = self.r.byte()
        picks = [("preset", lambda: self.r.pick(PRESETS)), ("size", self.size),
                 ("duration", lambda: self.r.pick(FLOATS, "<d")), ("count", self.count),
                 ("particle_size", lambda: self.r.pick(FLOATS, "<f")),
                 ("position", lambda: (self.r.pick(FLOATS, "<f"), self.r.pick(FLOATS, "<f"))),
                 ("textures", self.textures), ("aspect", lambda: (self.r.pick(ASPECTS), self.r.pick(ASPECTS)))]
        for bit, (name, pick) in enumerate(picks):
            if fields & (1 << bit):
                kwargs[name] = pick()
        if "size" not in kwargs:
            kwargs["size"] = (64, 48)
        return self.call(lumivo.Effect, **kwargs)

    def afford(self, effect):
        cost = effect.width * effect.height * max(1, effect.count)
        if cost > self.draw_left:
            return False
        self.draw_left -= cost
        return True

    def background(self, effect, order):
        kind = self.r.byte() % 5
        channels = len(order) if isinstance(order, str) and order in ("rgba", "bgra", "rgb", "bgr") else 4
        shape = (effect.height, effect.width, channels)
        if kind == 0:
            return None
        if kind == 1:
            return tuple(self.r.byte() for _ in range(3 + self.r.byte() % 2))
        if kind == 2:
            return np.full(shape, self.r.byte(), np.uint8)
        if kind == 3:
            return np.zeros(shape[:2] + (channels + 1,), np.uint8)  # wrong shape
        return np.full(shape, 3, np.float32)  # wrong dtype

    def out(self, effect, order):
        kind = self.r.byte() % 4
        channels = len(order) if isinstance(order, str) and order in ("rgba", "bgra", "rgb", "bgr") else 4
        if kind == 0:
            return None
        if kind == 1:
            return np.zeros((effect.height, effect.width, channels), np.uint8)
        if kind == 2:
            return np.zeros((effect.height, effect.width + 3, channels), np.uint8)[:, 1:-2]
        return np.zeros((effect.height, effect.width), np.uint8)

    def render(self, effect):
        t = self.r.pick(TIMES, "<d")
        order = self.r.pick(ORDERS)
        background, out = self.background(effect, order), self.out(effect, order)
        if not self.afford(effect):
            return
        frame = self.call(effect.render, t, background, out, order=order)
        if frame is None:
            return
        if not isinstance(frame, np.ndarray) or frame.dtype != np.uint8 or frame.shape != (
                effect.height, effect.width, len(order)):
            raise AssertionError(f"render gave {type(frame)} {getattr(frame, 'shape', '')}")
        if out is not None and frame is not out:
            raise AssertionError("render with out= did not return out")
        if (background is None or isinstance(background, tuple)) and self.afford(effect):
            again = effect.render(t, background, order=order)
            if not np.array_equal(again, frame):
                raise AssertionError("the same frame rendered twice differs")

    def run(self):
        for _ in range(96):
            if self.r.at_end():
                break
            op = self.r.byte()
            slot = (op >> 7) & 1
            if self.effects[slot] is None or op % 11 == 0:
                self.effects[slot] = self.new_effect()
                if self.effects[slot] is None:
                    continue
            effect = self.effects[slot]
            action = op % 11
            setters = {1: ("preset", lambda: self.r.pick(PRESETS)), 2: ("count", self.count),
                       3: ("particle_size", lambda: self.r.pick(FLOATS, "<f")),
                       4: ("position", lambda: (self.r.pick(FLOATS, "<f"), self.r.pick(FLOATS))),
                       5: ("aspect", lambda: (self.r.pick(ASPECTS), self.r.pick(ASPECTS))),
                       6: ("textures", self.textures), 7: ("duration", lambda: self.r.pick(TIMES, "<d")),
                       8: ("size", self.size)}
            if action in setters:
                name, pick = setters[action]
                if self.r.byte() % 4 == 0:
                    name, pick = ("path", lambda: self.r.pick(PATHS)) if action % 2 else \
                        ("path_smooth", lambda: self.r.byte() % 2 == 0)
                self.call(setattr, effect, name, pick())
                for attribute in ("preset", "size", "count", "particle_size", "position", "textures", "aspect", "path"):
                    getattr(effect, attribute)
            elif action == 9:
                self.render(effect)
            elif action == 10 and self.afford(effect):
                frames = self.call(effect.frames, self.r.pick(TIMES), self.r.pick(TIMES), self.r.pick(([30, 1e9], [0, -1, math.nan])))
                if frames is not None:
                    self.call(next, frames, None)


def inputs(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(n for n in os.listdir(path) if not n.startswith(".")):
                yield os.path.join(path, name)
        else:
            yield path


def main(paths):
    count = 0
    for path in inputs(paths):
        with open(path, "rb") as f:
            data = f.read()
        try:
            Session(Reader(data)).run()
        except Exception as error:
            print(f"{path}: {type(error).__name__}: {error}", file=sys.stderr)
            return 1
        count += 1
    print(f"replayed {count} inputs")
    return 0 if count else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
