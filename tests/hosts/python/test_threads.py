# Effects on several Python threads: the same bytes as one after the other, and one effect
# shared by threads stays whole. (How much faster in parallel: bench/python/.)
import threading

import numpy as np

import lumivo

TIMES = [0.3, 2.9, 1.1, 5.0, 0.7]


def renders(effect):
    return [effect.render(t, (10, 20, 30)) for t in TIMES]


def test_two_effects_on_two_threads_give_the_bytes_of_one_after_the_other():
    make = [lambda: lumivo.Effect("Fountain", size=(128, 72), count=3000), lambda: lumivo.Effect("Jet", size=(96, 64))]
    sequential = [renders(m()) for m in make]
    results = [None, None]

    def work(i):
        results[i] = renders(make[i]())

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for alone, parallel in zip(sequential, results):
        assert all(np.array_equal(a, b) for a, b in zip(alone, parallel))


def test_one_effect_shared_by_threads_renders_whole_frames():
    effect = lumivo.Effect("Snow", size=(80, 48))
    expected = {t: effect.render(t, (0, 0, 0)) for t in TIMES}
    failures = []

    def work(offset):
        for k in range(20):
            t = TIMES[(k + offset) % len(TIMES)]
            if not np.array_equal(effect.render(t, (0, 0, 0)), expected[t]):
                failures.append(t)
            if k == 10:
                effect.duration = effect.duration  # a change taking the effect's lock

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
