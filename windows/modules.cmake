# The two shipped modules for 64-bit Windows, from the same source lists as
# the native build: Quadrill.cp312-win_amd64.pyd and
# Add_strategy_Quadrill.cp312-win_amd64.pyd, for the host's python312.dll.
#
# Included by the top-level CMakeLists.txt when cross-building with
# windows/toolchain-mingw64.cmake. QUADRILL_PYTHON_INCLUDE names the 3.12
# headers (the build machine's); they are copied into the build tree with
# windows/pyconfig.h in place of their own configuration header.

set(QUADRILL_PYTHON_INCLUDE "" CACHE PATH "The CPython 3.12 headers to compile against")
if(NOT EXISTS "${QUADRILL_PYTHON_INCLUDE}/Python.h")
  message(FATAL_ERROR "QUADRILL_PYTHON_INCLUDE must name the CPython 3.12 headers")
endif()
file(STRINGS "${QUADRILL_PYTHON_INCLUDE}/patchlevel.h" _py_version
     REGEX "^#define PY_(MAJOR|MINOR)_VERSION[ \t]")
if(NOT _py_version MATCHES "MAJOR_VERSION[ \t]+3;.*MINOR_VERSION[ \t]+12")
  message(FATAL_ERROR "${QUADRILL_PYTHON_INCLUDE} holds no CPython 3.12 headers")
endif()

set(_py_headers "${CMAKE_BINARY_DIR}/python312-include")
file(COPY "${QUADRILL_PYTHON_INCLUDE}/" DESTINATION "${_py_headers}"
     PATTERN "pyconfig.h" EXCLUDE)
configure_file("${CMAKE_SOURCE_DIR}/windows/pyconfig.h" "${_py_headers}/pyconfig.h" COPYONLY)

find_program(QUADRILL_NM NAMES ${QUADRILL_MINGW_PREFIX}-nm REQUIRED)
find_program(QUADRILL_DLLTOOL NAMES ${QUADRILL_MINGW_PREFIX}-dlltool REQUIRED)
find_program(QUADRILL_OBJDUMP NAMES ${QUADRILL_MINGW_PREFIX}-objdump REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)  # runs the build's scripts

set(QUADRILL_WINDOWS_FLAGS ${QUADRILL_WARNINGS})

# One object library per module, so the import library for python312.dll can
# be made from the interpreter's symbols that its objects use.
function(quadrill_windows_module name)
  add_library(${name}_objects OBJECT ${ARGN})
  target_include_directories(${name}_objects PRIVATE "${_py_headers}")
  target_compile_options(${name}_objects PRIVATE ${QUADRILL_WINDOWS_FLAGS})
  set(_implib "${CMAKE_CURRENT_BINARY_DIR}/${name}-python312.a")
  add_custom_command(
    OUTPUT "${_implib}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/import_library.py"
            --nm "${QUADRILL_NM}" --dlltool "${QUADRILL_DLLTOOL}"
            --headers "${_py_headers}" --output "${_implib}" $<TARGET_OBJECTS:${name}_objects>
    DEPENDS ${name}_objects $<TARGET_OBJECTS:${name}_objects>
            "${CMAKE_SOURCE_DIR}/windows/import_library.py"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name}_implib DEPENDS "${_implib}")

  add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objects>)
  add_dependencies(${name} ${name}_implib)
  # Nothing exported but the PyInit_ function the interpreter looks for; the
  # C++ runtime linked in, so the module needs no DLL that Windows lacks.
  target_link_libraries(${name} PRIVATE "${_implib}")
  target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols -Wl,--no-insert-timestamp)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".cp312-win_amd64.pyd"
    LIBRARY_OUTPUT_DIRECTORY "${QUADRILL_OUTPUT_DIR}")
endfunction()

quadrill_windows_module(Quadrill ${QUADRILL_ENGINE_SOURCES} ${QUADRILL_COMMON_SOURCES})
target_include_directories(Quadrill_objects PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/engine)
target_compile_definitions(Quadrill_objects PRIVATE
    "QUADRILL_SUPPORT_EMAIL=\"${QUADRILL_SUPPORT_EMAIL}\"")
quadrill_windows_module(Add_strategy_Quadrill ${QUADRILL_INSTALLER_SOURCES}
                        ${QUADRILL_COMMON_SOURCES})
target_include_directories(Add_strategy_Quadrill_objects PRIVATE ${CMAKE_SOURCE_DIR})

# What each module's tables must hold: checked on every build, not only
# after a link (a failed check must not pass on the next build).
add_custom_target(check_tables ALL
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/check_tables.py"
          --objdump "${QUADRILL_OBJDUMP}" --init PyInit_Quadrill $<TARGET_FILE:Quadrill>
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/check_tables.py"
          --objdump "${QUADRILL_OBJDUMP}" --init PyInit_Add_strategy_Quadrill
          $<TARGET_FILE:Add_strategy_Quadrill>
  DEPENDS Quadrill Add_strategy_Quadrill
  VERBATIM)

include(${CMAKE_SOURCE_DIR}/windows/tool.cmake)
include(${CMAKE_SOURCE_DIR}/windows/tests.cmake)
