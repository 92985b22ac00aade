"""How many threads an operation runs on, what happens where none can be started,
and memory that runs out: each in a fresh interpreter, whose threads, limits and
environment the test sets."""

import os
import subprocess
import sys
import textwrap

import pytest

# The child's common start: a tied map, 20,000 rows (enough for runs on four
# threads) and the plain loop's winners.
PRELUDE = """
import os, sys
import numpy as np
import tessel
from conftest import lattice_rows, plain_winners, tied_map

m = tessel.Map(tied_map(), (4, 5))
X = lattice_rows(20000)
plain = plain_winners(m.weights, X)

def threads_now():
    return len(os.listdir("/proc/self/task"))
"""


def run_child(body, env=None, cpus=None):
    """Runs PRELUDE and `body` in a new interpreter beside conftest; returns its
    standard output. `cpus` limits the child's affinity mask before tessel is
    imported; `env` replaces entries of the environment (None removes one)."""
    environment = dict(os.environ)
    for key, value in (env or {}).items():
        if value is None:
            environment.pop(key, None)
        else:
            environment[key] = value
    script = ""
    if cpus is not None:
        script += f"import os; os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:{cpus}])\n"
    script += PRELUDE + textwrap.dedent(body)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=environment,
                         cwd=os.path.dirname(os.path.abspath(__file__)))
    assert run.returncode == 0, run.stderr
    return run.stdout


# threads=None takes the tools' default: the CPUs of the affinity mask, capped
# by TESSEL_THREADS (the empty text is no setting); a number is taken exactly.
# The threads a call starts stay for the next, so the process's threads show
# how many it ran on.
@pytest.mark.parametrize(
    "setting, threads, started",
    [
        (None, None, 1),  # two CPUs: the caller and one more
        ("", None, 1),
        ("1", None, 0),
        ("99", None, 1),
        ("1", 3, 2),
        (None, 4, 3),
    ],
)
def test_default_threads_are_the_cpus_capped_by_tessel_threads(setting, threads, started):
    if len(os.sched_getaffinity(0)) < 2 and threads is None:
        pytest.skip("one CPU: the default starts no thread")
    out = run_child(
        f"""
        before = threads_now()
        got = m.winners(X, threads={threads!r})
        assert (got == plain).all()
        print(threads_now() - before)
        """,
        env={"TESSEL_THREADS": setting},
        cpus=2,
    )
    assert int(out) == started


def test_a_bad_tessel_threads_is_refused_where_the_default_is_asked_for():
    out = run_child(
        """
        import pytest
        message = 'TESSEL_THREADS must be a positive whole number, not "two"'
        for call in (lambda: m.winners(X), lambda: m.hits(X), lambda: m.quantization_error(X),
                     lambda: tessel.train(X[:200], grid=(3, 3), epochs=2)):
            with pytest.raises(ValueError) as e:
                call()
            assert str(e.value) == message, str(e.value)
        assert (m.winners(X, threads=2) == plain).all()
        tessel.train(X[:200], grid=(3, 3), epochs=2, threads=1)
        print("ok")
        """,
        env={"TESSEL_THREADS": "two"},
    )
    assert out == "ok\n"


# Every new thread's stack is made larger than the address space, so no
# thread can be started; the searches run in the caller's thread and give the
# same results.
def test_without_threads_every_search_runs_in_the_callers_thread():
    out = run_child(
        """
        import ctypes, threading
        libc = ctypes.CDLL(None)
        attr = ctypes.create_string_buffer(256)
        assert libc.pthread_attr_init(attr) == 0
        assert libc.pthread_attr_setstacksize(attr, ctypes.c_size_t(1 << 47)) == 0
        assert libc.pthread_setattr_default_np(attr) == 0
        try:
            threading.Thread(target=lambda: None).start()
            sys.exit("a thread could still be started")
        except RuntimeError:
            pass
        for threads in (None, 4, 4):
            assert (m.winners(X, threads=threads) == plain).all()
        hits = np.bincount(plain, minlength=m.units).reshape(m.grid)
        assert (m.hits(X) == hits).all()
        assert (m.quantize(X) == m.weights[plain]).all()
        assert (m.coordinates(X) == np.stack(np.unravel_index(plain, m.grid), axis=1)).all()
        print("ok")
        """,
        env={"TESSEL_THREADS": None},
    )
    assert out == "ok\n"


# Memory that runs out in the library is MemoryError, and the interpreter goes on.
def test_memory_that_runs_out_is_memory_error():
    out = run_child(
        """
        import resource
        Y = np.zeros((4_000_000, 3))  # 96 MB, which the measures and training copy
        size = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmSize:"))
        room = (size + 48 * 1024) * 1024
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (room, hard))
        for call in (lambda: m.quantization_error(Y, threads=1), lambda: m.topographic_error(Y),
                     lambda: tessel.train(Y, grid=(3, 3), epochs=1, threads=1)):
            try:
                call()
                sys.exit("no MemoryError")
            except MemoryError:
                pass
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        assert (m.winners(X) == plain).all()
        print("ok")
        """
    )
    assert out == "ok\n"
