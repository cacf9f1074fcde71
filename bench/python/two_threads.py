#!/usr/bin/env python3
"""Two effects rendered on two Python threads against one after the other: the wall-time
ratio (sequential / parallel; above 1 means the threads overlap). The engine releases the
interpreter lock, so the threads' renders can overlap; each engine also spreads its draw
over the oneTBB workers, which the two then share. Rounds interleave the two ways; the
fastest round of each counts.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/two_threads.py
    taskset -c 0,1 ... --preset Fountain --size 1280x720
"""
import argparse
import threading
import time

import lumivo


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preset", default="Jet")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--frames", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    effects = [lumivo.Effect(args.preset, size=(width, height), duration=60.0, position=(x, 0.5))
               for x in (0.35, 0.65)]
    times = [10.0 + i / 30.0 for i in range(args.frames)]

    def play(effect):
        for t in times:
            effect.render(t, (0, 0, 0))

    sequential, parallel = [], []
    for _ in range(args.rounds):
        start = time.perf_counter()
        for effect in effects:
            play(effect)
        sequential.append(time.perf_counter() - start)
        threads = [threading.Thread(target=play, args=(effect,)) for effect in effects]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        parallel.append(time.perf_counter() - start)

    s, p = min(sequential), min(parallel)
    print(f"two {args.preset} effects at {width}x{height}, {args.frames} frames each, {args.rounds} rounds (fastest round)")
    print(f"  one after the other: {s * 1e3:8.1f} ms   on two threads: {p * 1e3:8.1f} ms   ratio {s / p:.2f}x")


if __name__ == "__main__":
    main()
