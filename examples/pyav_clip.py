#!/usr/bin/env python3
"""A clip written with PyAV: a Lumivo effect over a background generated frame by frame
(a slowly turning colour gradient), encoded as H.264 in an MP4.

    PYTHONPATH=build/python /usr/bin/python3 examples/pyav_clip.py -o fountain.mp4
    ... --preset Snow --size 1920x1080 --seconds 10 --fps 30
"""
import argparse
import math

import av
import numpy as np

import lumivo


def gradient(width, height, t):
    """An RGB picture: two colours drifting around the colour wheel, blended top to bottom."""
    rows = np.linspace(0.0, 1.0, height, dtype=np.float32)[:, None, None]
    top = np.array([40 + 30 * math.sin(0.4 * t), 30, 70 + 30 * math.cos(0.3 * t)], np.float32)
    bottom = np.array([5, 10 + 10 * math.sin(0.5 * t), 25], np.float32)
    column = top * (1.0 - rows) + bottom * rows
    return np.ascontiguousarray(np.broadcast_to(column, (height, width, 3)).round().astype(np.uint8))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", required=True, help="the MP4 file to write")
    parser.add_argument("--preset", default="Fountain", help="a name of lumivo.PRESETS or its index")
    parser.add_argument("--size", default="1280x720", help="WIDTHxHEIGHT, both even (default 1280x720)")
    parser.add_argument("--seconds", type=float, default=8.0, help="length of the clip and of the effect's loop")
    parser.add_argument("--fps", type=int, default=30)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    preset = int(args.preset) if args.preset.isdigit() else args.preset

    effect = lumivo.Effect(preset, size=(width, height), duration=args.seconds)
    frame = np.empty((height, width, 3), np.uint8)
    with av.open(args.output, "w") as container:
        stream = container.add_stream("libx264", rate=args.fps)
        stream.width, stream.height, stream.pix_fmt = width, height, "yuv420p"
        stream.options = {"crf": "18"}
        count = round(args.seconds * args.fps)
        for index in range(count):
            t = index / args.fps
            # The background goes into the frame, and the particles over it in place.
            frame[...] = gradient(width, height, t)
            effect.render(t, background=frame, out=frame, order="rgb")
            container.mux(stream.encode(av.VideoFrame.from_ndarray(frame, format="rgb24")))
        container.mux(stream.encode(None))
    print(f"{args.output}: {count} frames of {effect.preset} at {width}x{height}, {args.fps} fps")


if __name__ == "__main__":
    main()
