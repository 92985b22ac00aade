"""Builds the extension module tessel with the project's own CMake build.

The version is the one of CMakeLists.txt's project() line, which also goes
into the module (tessel.__version__) and every tool's --version.

CMake runs in a folder of its own under the system's temporary folder (or
under TESSEL_CMAKE_BUILD_DIR when that is set), never in the source tree's
build/, which is the developer's; setuptools' own build folder is moved
there too unless --build-base is given, and so is its tessel.egg-info.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(\s*Tessel\s+VERSION\s+([0-9][0-9.]*)", f.read(), re.M)
    if found is None:
        raise RuntimeError("CMakeLists.txt has no project(Tessel VERSION ...) line")
    return found.group(1)


_scratch = []


def scratch_folder(prefix):
    """A fresh temporary folder, removed when the build is over."""
    folder = tempfile.mkdtemp(prefix=prefix)
    if not _scratch:
        import atexit

        atexit.register(lambda: [shutil.rmtree(f, ignore_errors=True) for f in _scratch])
    _scratch.append(folder)
    return folder


class BuildOutsideTheTree(build):
    def finalize_options(self):
        if self.build_base == "build":  # setuptools' default: the source tree's build/
            self.build_base = scratch_folder("tessel-setuptools-")
        super().finalize_options()


class MetadataOutsideTheTree(egg_info):
    """Writes tessel.egg-info beside the build, not into the source tree."""

    def initialize_options(self):
        super().initialize_options()
        self.egg_base = scratch_folder("tessel-egg-info-")


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building tessel needs cmake (scripts/install-packages test)")
        folder = os.environ.get("TESSEL_CMAKE_BUILD_DIR") or scratch_folder("tessel-cmake-")
        configure = [
            cmake, "-S", ROOT, "-B", folder,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPython3_EXECUTABLE=" + sys.executable,
            "-DTESSEL_PYTHON=ON",
            # Only the module is built: no tests, no MPI.
            "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
            "-DTESSEL_MPI=OFF",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        try:
            import pybind11

            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # Debian's pybind11-dev is found by CMake itself
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(max(1, len(os.sched_getaffinity(0))))
        subprocess.run([cmake, "--build", folder, "--target", "tessel_python", "--parallel", jobs],
                       check=True)

        built = os.path.join(folder, "python")
        modules = [f for f in os.listdir(built) if f.startswith("tessel.") and f.endswith(".so")]
        if len(modules) != 1:
            raise RuntimeError("the CMake build made no single module in " + built + ": " + str(modules))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built, modules[0]), target)
        # The type stubs beside the module, where type checkers look.
        shutil.copyfile(os.path.join(ROOT, "python", "tessel.pyi"),
                        os.path.join(os.path.dirname(target), "tessel.pyi"))


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("tessel")],
    packages=[],  # the extension module alone: no folder of the tree is a package
    py_modules=[],
    cmdclass={"build": BuildOutsideTheTree, "build_ext": CMakeBuild, "egg_info": MetadataOutsideTheTree},
    zip_safe=False,
)
