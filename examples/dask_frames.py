#!/usr/bin/env python3
"""Frames rendered in parallel on a Dask cluster, checked against a single-threaded run.

Each task renders a block of consecutive frames with an Effect of its own (effects hold an
engine and are not shipped between workers; their settings are). Since every frame is a
pure function of the settings and the time, the blocks may run anywhere in any order and
still give the bytes of one thread rendering them all.

    PYTHONPATH=build/python /usr/bin/python3 examples/dask_frames.py
    ... --scheduler tcp://host:8786        (an existing cluster instead of a local one)
"""
import argparse
import hashlib
import time

import numpy as np
from dask.distributed import Client, LocalCluster

import lumivo


def render_block(settings, times):
    """The frames at these times, as RGB arrays."""
    effect = lumivo.Effect(**settings)
    return [effect.render(t, background=(12, 16, 32), order="rgb") for t in times]


def digest(frames):
    h = hashlib.sha256()
    for frame in frames:
        h.update(frame.tobytes())
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preset", default="Fountain")
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--frames", type=int, default=240)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--block", type=int, default=8, help="frames per task")
    parser.add_argument("--workers", type=int, default=2, help="workers of the local cluster")
    parser.add_argument("--processes", action="store_true", help="local workers as processes, not threads")
    parser.add_argument("--scheduler", help="address of an existing Dask scheduler")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    settings = {"preset": args.preset, "size": (width, height), "duration": args.frames / args.fps}
    times = [i / args.fps for i in range(args.frames)]
    blocks = [times[i:i + args.block] for i in range(0, len(times), args.block)]

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=args.processes,
                               dashboard_address=None)
        client = Client(cluster)
    with client:
        start = time.perf_counter()
        futures = client.map(render_block, [settings] * len(blocks), blocks, pure=False)
        parallel = [frame for block in client.gather(futures) for frame in block]
        parallel_seconds = time.perf_counter() - start

    start = time.perf_counter()
    single = render_block(settings, times)
    single_seconds = time.perf_counter() - start

    same = len(parallel) == len(single) and all(np.array_equal(a, b) for a, b in zip(parallel, single))
    print(f"{len(parallel)} frames of {args.preset} at {width}x{height} in {len(blocks)} tasks: "
          f"{parallel_seconds:.2f} s on the cluster, {single_seconds:.2f} s on one thread")
    print(f"sha256 {digest(parallel)} (cluster), {digest(single)} (one thread)")
    if not same:
        print("MISMATCH: the cluster's frames differ from the single-threaded run")
        return 1
    print("identical to the single-threaded run")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
