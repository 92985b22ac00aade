# Finds what the Python module needs: an interpreter that imports numpy, its
# headers and pybind11. Sets TESSEL_PYTHON OFF, with a message, when one is
# missing, and TESSEL_PYTEST when that interpreter also imports pytest.
#
# The interpreter is the first of Debian's own and the python3 on PATH that
# imports numpy: a version manager's python3 on PATH may lack the packages
# that scripts/install-packages installs. Python3_EXECUTABLE set by hand wins.
if(NOT Python3_EXECUTABLE)
  find_program(TESSEL_PATH_PYTHON3 NAMES python3 NO_CACHE)
  foreach(candidate /usr/bin/python3 ${TESSEL_PATH_PYTHON3})
    execute_process(COMMAND ${candidate} -c "import numpy" RESULT_VARIABLE status
                    OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(Python3_EXECUTABLE ${candidate} CACHE FILEPATH "The Python interpreter of the module and its tests")
      break()
    endif()
  endforeach()
endif()

set(TESSEL_PYTEST OFF)
if(NOT Python3_EXECUTABLE)
  message(STATUS "No Python interpreter with numpy found: building without the Python module")
  set(TESSEL_PYTHON OFF)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
find_package(pybind11 CONFIG QUIET)
if(NOT Python3_Development.Module_FOUND OR NOT pybind11_FOUND)
  message(STATUS "pybind11 or the Python headers not found: building without the Python module")
  set(TESSEL_PYTHON OFF)
  return()
endif()
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest" RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  set(TESSEL_PYTEST ON)
else()
  message(STATUS "${Python3_EXECUTABLE} cannot import pytest: building the Python module without its tests")
endif()

# Where cmake --install puts the module, relative to the prefix. Under a
# Debian interpreter (whose own modules lie in dist-packages) that is
# lib/python3.X/dist-packages, which it searches under both /usr and
# /usr/local; under any other, its own platlib path for a prefix
# (lib/python3.X/site-packages), which that Python installed at the prefix,
# or a virtual environment made there, searches. Elsewhere PYTHONPATH names it.
if(NOT DEFINED TESSEL_PYTHON_INSTALL_DIR)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c
            "import sys, sysconfig\nv = '%d.%d' % sys.version_info[:2]\nif any(p.endswith('/python3/dist-packages') for p in sys.path):\n    print('lib/python' + v + '/dist-packages')\nelse:\n    print(sysconfig.get_path('platlib', 'posix_prefix', vars={'base': '', 'platbase': ''}).lstrip('/'))"
    OUTPUT_VARIABLE python_install_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR python_install_dir STREQUAL "")
    set(python_install_dir lib/python3/dist-packages)
  endif()
  set(TESSEL_PYTHON_INSTALL_DIR ${python_install_dir} CACHE STRING
      "Where cmake --install puts the Python module, relative to the prefix")
endif()
