# Looks for what the Python package needs: a Python 3 interpreter that imports numpy, its headers, and
# pybind11. Sets UNTRA_PYTHON_FOUND. Quiet: without them the package is simply not built.
#
# The interpreter is Python3_EXECUTABLE when it is given (-DPython3_EXECUTABLE=...), else the first of
# the python3 on PATH and /usr/bin/python3 that imports numpy: a python3 put first on PATH by a version
# manager often lacks the system's packages (numpy, pandas, pytest).
if(NOT Python3_EXECUTABLE)
  find_program(UNTRA_PYTHON3_ON_PATH NAMES python3)
  foreach(candidate ${UNTRA_PYTHON3_ON_PATH} /usr/bin/python3)
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import numpy"
                      RESULT_VARIABLE untra_numpy_status OUTPUT_QUIET ERROR_QUIET)
      if(untra_numpy_status EQUAL 0)
        set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH "The Python 3 interpreter of the Python package")
        break()
      endif()
    endif()
  endforeach()
endif()

set(UNTRA_PYTHON_FOUND OFF)
if(Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    # pybind11 uses the Python3 found above.
    find_package(pybind11 CONFIG QUIET)
    if(pybind11_FOUND)
      set(UNTRA_PYTHON_FOUND ON)
    endif()
  endif()
endif()
