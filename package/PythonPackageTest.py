"""The Python module as a user installs it, checked from outside the tree.

  PythonPackageTest.py install BUILD_DIR ...  cmake --install BUILD_DIR into a
      scratch prefix, then a fresh python3 with only that prefix's module
      folder on PYTHONPATH imports tessel;
  PythonPackageTest.py pip ...  a virtual environment (--system-site-packages)
      in a scratch folder, `pip install` of the source tree offline without
      build isolation, then the environment's python imports tessel;
  PythonPackageTest.py wheel ...  `python3 -m build --no-isolation --wheel`
      into a scratch folder, the wheel checked and installed (pip --target)
      there, and imported from it.

Either way the interpreter runs in a scratch folder outside the source tree,
must load the installed module (not the build tree's), report the project's
version as the tools do, and map the iris example to Tessel's own map file.
"""

import argparse
import os
import subprocess
import sys
import tempfile

CHECK = r"""
import os, sys
import tessel
module = os.path.realpath(tessel.__file__)
assert module.startswith(os.path.realpath(sys.argv[1]) + os.sep), module
assert tessel.__version__ == sys.argv[2], (tessel.__version__, sys.argv[2])
m = tessel.Map.load(os.path.join(sys.argv[3], "iris", "iris.wts"))
X, labels = tessel.read_dataset(os.path.join(sys.argv[3], "iris", "iris.dat"))
assert X.shape == (150, 4), X.shape
m.save_map("iris.map", X, labels)
print(module)
"""


def run(args, **kwargs):
    print("+", " ".join(args), flush=True)
    return subprocess.run(args, check=True, **kwargs)


def check_module(python, home, scratch, options, env):
    """Imports and maps with `python`; the module must lie under `home`."""
    work = os.path.join(scratch, "work")
    os.makedirs(work)
    run([python, "-c", CHECK, home, options.version, options.examples], cwd=work, env=env)
    # Tessel's own map of the same files, byte for byte.
    run([options.tessel, os.path.join(options.examples, "iris", "iris.wts"),
         os.path.join(options.examples, "iris", "iris.dat"), os.path.join(work, "tessel.map")])
    with open(os.path.join(work, "iris.map"), "rb") as a, open(os.path.join(work, "tessel.map"), "rb") as b:
        if a.read() != b.read():
            sys.exit("the installed module's map of iris is not Tessel's")


def clean_environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON") and k != "VIRTUAL_ENV"}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def install(options, scratch):
    prefix = os.path.join(scratch, "prefix")
    run(["cmake", "--install", options.build, "--prefix", prefix], stdout=subprocess.DEVNULL)
    home = os.path.join(prefix, options.module_dir)
    stubs = os.path.join(home, "tessel.pyi")
    if not os.path.isfile(stubs):
        sys.exit("no type stubs installed at " + stubs)
    env = clean_environment()
    env["PYTHONPATH"] = home
    check_module(options.python, home, scratch, options, env)


# What scripts/install-packages test installs for pip's build; without one
# of them the test is skipped (status 77), as the tests of a missing tool are.
PIP_NEEDS = ["venv", "pip", "setuptools", "wheel", "pybind11"]
SKIPPED = 77


def pip(options, scratch):
    missing = run([options.python, "-c", "import importlib.util, sys\n"
                   "print(' '.join(m for m in sys.argv[1:] if importlib.util.find_spec(m) is None))",
                   *PIP_NEEDS], stdout=subprocess.PIPE, text=True).stdout.split()
    if missing:
        print("skipped: " + options.python + " cannot import " + ", ".join(missing) +
              " (scripts/install-packages test)")
        sys.exit(SKIPPED)
    venv = os.path.join(scratch, "venv")
    run([options.python, "-m", "venv", "--system-site-packages", venv])
    python = os.path.join(venv, "bin", "python")
    env = clean_environment()
    env["PIP_NO_INDEX"] = "1"  # offline: nothing is fetched
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    env["TMPDIR"] = scratch  # pip's and CMake's scratch folders, removed with it
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", options.source],
        cwd=scratch, env=env)
    shown = run([python, "-m", "pip", "show", "tessel"], cwd=scratch, env=env,
                stdout=subprocess.PIPE, text=True).stdout
    if "Version: " + options.version + "\n" not in shown:
        sys.exit("pip show tessel gives another version:\n" + shown)
    site = run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], env=env,
               stdout=subprocess.PIPE, text=True).stdout.strip()
    check_module(python, site, scratch, options, env)
    # The source tree keeps no trace of the build.
    build = os.path.join(options.source, "build")
    stray = [os.path.join("build", f) for f in os.listdir(build) if f.startswith(("lib.", "temp.", "bdist."))] \
        if os.path.isdir(build) else []
    stray += [f for f in os.listdir(options.source) if f.endswith(".egg-info")]
    if stray:
        sys.exit("the build wrote into the source tree: " + ", ".join(stray))


def wheel(options, scratch):
    missing = run([options.python, "-c", "import importlib.util, sys\n"
                   "print(' '.join(m for m in sys.argv[1:] if importlib.util.find_spec(m) is None))",
                   "build", *PIP_NEEDS], stdout=subprocess.PIPE, text=True).stdout.split()
    if missing:
        print("skipped: " + options.python + " cannot import " + ", ".join(missing) +
              " (scripts/install-packages test)")
        sys.exit(SKIPPED)
    env = clean_environment()
    env["TMPDIR"] = scratch
    out = os.path.join(scratch, "dist")
    run([options.python, "-m", "build", "--no-isolation", "--wheel", "--outdir", out, options.source],
        cwd=scratch, env=env)
    import zipfile

    wheels = os.listdir(out)
    if len(wheels) != 1 or not wheels[0].startswith("tessel-" + options.version + "-"):
        sys.exit("not one wheel of version " + options.version + ": " + ", ".join(wheels))
    with zipfile.ZipFile(os.path.join(out, wheels[0])) as made:
        names = made.namelist()
        metadata = made.read("tessel-%s.dist-info/METADATA" % options.version).decode()
    if not any(n.startswith("tessel.") and n.endswith(".so") for n in names) or "tessel.pyi" not in names:
        sys.exit("the wheel lacks the module or its stubs: " + ", ".join(names))
    if "\nVersion: " + options.version + "\n" not in metadata:
        sys.exit("the wheel's metadata carries another version")
    # Installed from the wheel alone, it maps iris as the source tree's does.
    site = os.path.join(scratch, "site")
    run([options.python, "-m", "pip", "install", "--no-index", "--no-deps", "--target", site,
         os.path.join(out, wheels[0])], env=env, stdout=subprocess.DEVNULL)
    env["PYTHONPATH"] = site
    check_module(options.python, site, scratch, options, env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["install", "pip", "wheel"])
    parser.add_argument("--build", help="the CMake build folder (install)")
    parser.add_argument("--module-dir", help="TESSEL_PYTHON_INSTALL_DIR (install)")
    parser.add_argument("--source", help="the source tree (pip)")
    parser.add_argument("--python", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--tessel", required=True)
    parser.add_argument("--version-of", help="a tool whose --version must carry the version")
    options = parser.parse_args()
    if options.version_of:
        said = subprocess.run([options.version_of, "--version"], check=True, stdout=subprocess.PIPE,
                              text=True).stdout
        if not said.endswith(" (Tessel) " + options.version + "\n"):
            sys.exit(options.version_of + " --version says " + repr(said))
    with tempfile.TemporaryDirectory(prefix="tessel-package-test-") as scratch:
        {"install": install, "pip": pip, "wheel": wheel}[options.mode](options, scratch)
    print("ok")


if __name__ == "__main__":
    main()
