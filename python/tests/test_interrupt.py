"""Ctrl-C and progress: a SIGINT stops the long calls promptly with
KeyboardInterrupt and leaves no file half written; train's progress callback
follows the epochs and can stop them, and changes no byte of the map."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import tessel

# Every long call below would run for many seconds; the signal comes well
# before its end. The bound is the behaviour asked for (a KeyboardInterrupt
# within half a second of the signal), not a measure of speed.
SIGNAL_AFTER = 1.0
PROMPT = 0.5


def rows(n, inputs=16, seed=1):
    return np.random.default_rng(seed).random((n, inputs))


def random_map(side, inputs=16):
    return tessel.Map(rows(side * side, inputs, seed=2), (side, side))


def interrupted(call):
    """Runs call() with a SIGINT sent from a timer thread SIGNAL_AFTER seconds
    in; returns the seconds from the signal to the KeyboardInterrupt."""
    sent = []

    def send():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(SIGNAL_AFTER, send)
    start = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
        caught = time.perf_counter()
    finally:
        timer.cancel()
        timer.join()
    assert sent, f"the call ended after {time.perf_counter() - start:.2f} s, before the signal"
    return caught - sent[0]


@pytest.fixture(scope="module")
def big():
    return rows(200_000)


@pytest.mark.parametrize(
    "name, call",
    [
        ("batch training", lambda X: tessel.train(X, grid=(30, 30), epochs=500, threads=2)),
        ("online training", lambda X: tessel.train(X, grid=(30, 30), epochs=500, training="online", threads=1)),
        ("winners", lambda X: random_map(60).winners(np.tile(X, (10, 1)), threads=2)),
        ("classify", lambda X: random_map(60).classify(np.tile(X, (10, 1)), second=True, threads=2)),
        ("quantization error", lambda X: random_map(60).quantization_error(np.tile(X, (10, 1)), threads=2)),
        ("build_map", lambda X: random_map(60).build_map(np.tile(X, (5, 1)), [None] * (5 * len(X)))),
    ],
)
def test_sigint_raises_keyboard_interrupt_promptly(big, name, call):
    delay = interrupted(lambda: call(big))
    print(f"{name}: KeyboardInterrupt {delay * 1000:.0f} ms after SIGINT")
    assert delay < PROMPT, f"{name}: KeyboardInterrupt {delay:.3f} s after the signal"


def test_interrupted_save_map_leaves_the_earlier_file(tmp_path, big):
    m = random_map(60)
    path = tmp_path / "rows.map"
    m.save_map(path, big[:100], ["a"] * 100)
    earlier = path.read_bytes()
    X = np.tile(big, (5, 1))
    delay = interrupted(lambda: m.save_map(path, X, [None] * len(X)))
    assert delay < PROMPT
    assert path.read_bytes() == earlier
    assert sorted(os.listdir(tmp_path)) == ["rows.map"]


def test_the_module_still_works_after_an_interrupt(big):
    m = random_map(60)
    interrupted(lambda: m.winners(np.tile(big, (10, 1)), threads=2))
    X = big[:1000]
    assert np.array_equal(m.winners(X), m.winners(X, threads=1))


TRAININGS = [
    dict(training="batch"),
    dict(training="online"),
    dict(training="online", init="random", seed=7),
    dict(training="batch", threads=3),
]


@pytest.mark.parametrize("options", TRAININGS)
def test_progress_follows_every_epoch_and_changes_no_byte(tmp_path, options):
    X = rows(300, inputs=4)
    calls = []
    with_progress = tessel.train(X, grid=(5, 4), epochs=6, progress=lambda *a: calls.append(a), **options)
    assert calls == [(e, 6) for e in range(1, 7)]
    without = tessel.train(X, grid=(5, 4), epochs=6, **options)
    with_progress.save(tmp_path / "with.wts")
    without.save(tmp_path / "without.wts")
    assert (tmp_path / "with.wts").read_bytes() == (tmp_path / "without.wts").read_bytes()


def test_progress_runs_on_the_calling_thread():
    threads = set()
    tessel.train(rows(50_000, inputs=4), grid=(10, 10), epochs=3, threads=4,
                 progress=lambda e, n: threads.add(threading.get_ident()))
    assert threads == {threading.get_ident()}


@pytest.mark.parametrize("training", ["batch", "online"])
@pytest.mark.parametrize("error", [ValueError("enough"), KeyboardInterrupt()])
def test_what_progress_raises_stops_training(training, error):
    calls = []

    def progress(epoch, epochs):
        calls.append(epoch)
        if epoch == 3:
            raise error

    with pytest.raises(type(error)) as raised:
        tessel.train(rows(200, inputs=3), grid=(4, 4), epochs=10, training=training, progress=progress)
    assert raised.value is error
    assert calls == [1, 2, 3]
    # The next training is whole again.
    assert tessel.train(rows(200, inputs=3), grid=(4, 4), epochs=10, training=training).units == 16


def test_progress_must_be_callable():
    with pytest.raises(TypeError, match="progress must be None or a callable"):
        tessel.train(rows(20, inputs=2), grid=(2, 2), progress=3)
