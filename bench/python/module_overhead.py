#!/usr/bin/env python3
"""What lumivo.Effect.render adds per frame over the library alone (target: under 5% of a
Jet frame at 1920x1080). The library alone is a C++ loop on an engine set up the same way
(lumivo_library_loop): copy the background into the frame, SeekTo, Render. Each way renders
the same consecutive playback frames, interleaved frame by frame so that a change in the
machine's speed touches them alike; the figures are the fastest round of each (on a shared
machine the slower rounds measure the neighbours).

    PYTHONPATH=build/python /usr/bin/python3 bench/python/module_overhead.py
    taskset -c 0,1 ... --preset Fountain --size 1280x720 --frames 20 --rounds 9
"""
import argparse
import time

import numpy as np

import lumivo
import lumivo._lumivo as engine_module
from lumivo_library_loop import LibraryLoop


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preset", default="Jet")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--frames", type=int, default=30, help="consecutive frames per round, from 10 s")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    preset = lumivo.PRESETS.index(lumivo.Effect(args.preset, size=(8, 8)).preset)
    times = [10.0 + i / 30.0 for i in range(args.frames)]

    library = LibraryLoop(engine_module.engine_library, list(engine_module.media_directories), preset, width, height,
                          60.0)
    effect = lumivo.Effect(preset, size=(width, height), duration=60.0)
    rng = np.random.default_rng(1)
    rgba = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    rgba[..., 3] = 255
    bgra = np.ascontiguousarray(rgba[..., [2, 1, 0, 3]])
    rgb = np.ascontiguousarray(rgba[..., :3])
    out4, out3, frame = np.empty_like(rgba), np.empty_like(rgb), np.empty_like(bgra)

    def in_place(t):
        frame[...] = bgra
        effect.render(t, frame, frame, order="bgra")

    ways = {
        "bgra, the script's frame rendered in place": in_place,
        "bgra, out= (the engine's frame)": lambda t: effect.render(t, bgra, out4, order="bgra"),
        "rgba, out=": lambda t: effect.render(t, rgba, out4),
        "rgba, a new array per frame": lambda t: effect.render(t, rgba),
        "rgb (MoviePy), out=": lambda t: effect.render(t, rgb, out3, order="rgb"),
        "rgba, transparent layer (two renders)": lambda t: effect.render(t, None, out4),
    }
    samples = {name: [] for name in ["library alone", *ways]}
    for _ in range(args.rounds):
        totals = dict.fromkeys(samples, 0.0)
        # Frame by frame, every way in turn: a change of the machine's speed meets all alike.
        for t in times:
            totals["library alone"] += library.time_frames([t])
            for name, way in ways.items():
                start = time.perf_counter()
                way(t)
                totals[name] += time.perf_counter() - start
        for name, total in totals.items():
            samples[name].append(total)

    per_frame = {name: min(s) / len(times) * 1e3 for name, s in samples.items()}
    base = per_frame["library alone"]
    print(f"{args.preset} at {width}x{height}, frames at 10 s and after, {args.frames} frames x {args.rounds} rounds "
          f"(fastest round; ms per frame, and the module's cost over the library alone)")
    for name, ms in per_frame.items():
        extra = "" if name == "library alone" else f"   {ms - base:+7.3f} ms  {100 * (ms - base) / base:+6.1f}%"
        print(f"  {name:44s} {ms:8.3f} ms{extra}")


if __name__ == "__main__":
    main()
