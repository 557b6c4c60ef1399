# The CPython 3.12 headers of the Windows cross build: QUADRILL_PYTHON_INCLUDE
# names the build machine's, copied into the build tree with windows/pyconfig.h
# in place of their own configuration header (there is no target interpreter
# to ask). Sets QUADRILL_WINDOWS_PYTHON_HEADERS to the copy.

set(QUADRILL_PYTHON_INCLUDE "" CACHE PATH "The CPython 3.12 headers to compile against")
if(NOT EXISTS "${QUADRILL_PYTHON_INCLUDE}/Python.h")
  message(FATAL_ERROR "QUADRILL_PYTHON_INCLUDE must name the CPython 3.12 headers")
endif()
file(STRINGS "${QUADRILL_PYTHON_INCLUDE}/patchlevel.h" _py_version
     REGEX "^#define PY_(MAJOR|MINOR)_VERSION[ \t]")
if(NOT _py_version MATCHES "MAJOR_VERSION[ \t]+3;.*MINOR_VERSION[ \t]+12")
  message(FATAL_ERROR "${QUADRILL_PYTHON_INCLUDE} holds no CPython 3.12 headers")
endif()

set(QUADRILL_WINDOWS_PYTHON_HEADERS "${CMAKE_BINARY_DIR}/python312-include")
file(COPY "${QUADRILL_PYTHON_INCLUDE}/" DESTINATION "${QUADRILL_WINDOWS_PYTHON_HEADERS}"
     PATTERN "pyconfig.h" EXCLUDE)
configure_file("${CMAKE_SOURCE_DIR}/windows/pyconfig.h"
               "${QUADRILL_WINDOWS_PYTHON_HEADERS}/pyconfig.h" COPYONLY)
