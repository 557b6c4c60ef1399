# The extension modules for 64-bit Windows, from the same object libraries as
# the native build (CMakeLists.txt): Quadrill.cp312-win_amd64.pyd and
# Add_strategy_Quadrill.cp312-win_amd64.pyd, and the tool's solver
# roulette_lab/_exact.cp312-win_amd64.pyd, for the host's python312.dll.
#
# Included by the top-level CMakeLists.txt when cross-building with
# windows/toolchain-mingw64.cmake, after windows/python_headers.cmake.

find_program(QUADRILL_NM NAMES ${QUADRILL_MINGW_PREFIX}-nm REQUIRED)
find_program(QUADRILL_DLLTOOL NAMES ${QUADRILL_MINGW_PREFIX}-dlltool REQUIRED)
find_program(QUADRILL_OBJDUMP NAMES ${QUADRILL_MINGW_PREFIX}-objdump REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)  # runs the build's scripts

set(_py_headers "${QUADRILL_WINDOWS_PYTHON_HEADERS}")

# A module from its objects (the generator expressions of CMakeLists.txt),
# written to `folder`, linked with an import library for python312.dll made
# from the interpreter's symbols that those objects use.
function(quadrill_windows_module name folder)
  set(_implib "${CMAKE_CURRENT_BINARY_DIR}/${name}-python312.a")
  add_custom_command(
    OUTPUT "${_implib}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/import_library.py"
            --nm "${QUADRILL_NM}" --dlltool "${QUADRILL_DLLTOOL}"
            --headers "${_py_headers}" --output "${_implib}" ${ARGN}
    DEPENDS ${ARGN} "${CMAKE_SOURCE_DIR}/windows/import_library.py"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name}_implib DEPENDS "${_implib}")
  add_dependencies(${name}_implib ${QUADRILL_OBJECT_LIBRARIES})

  add_library(${name} MODULE ${ARGN})
  add_dependencies(${name} ${name}_implib)
  # Nothing exported but the PyInit_ function the interpreter looks for; the
  # C++ runtime linked in, so the module needs no DLL that Windows lacks.
  target_link_libraries(${name} PRIVATE "${_implib}")
  target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols -Wl,--no-insert-timestamp)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".cp312-win_amd64.pyd"
    LIBRARY_OUTPUT_DIRECTORY "${folder}")
endfunction()

quadrill_windows_module(Quadrill "${QUADRILL_OUTPUT_DIR}" ${QUADRILL_MODULE_OBJECTS})
quadrill_windows_module(Add_strategy_Quadrill "${QUADRILL_OUTPUT_DIR}"
                        ${INSTALLER_MODULE_OBJECTS})
quadrill_windows_module(roulette_lab_exact "${QUADRILL_OUTPUT_DIR}/roulette_lab"
                        ${SOLVER_MODULE_OBJECTS})
set_target_properties(roulette_lab_exact PROPERTIES OUTPUT_NAME _exact)

# What each module's tables must hold: checked on every build, not only
# after a link (a failed check must not pass on the next build).
add_custom_target(check_tables ALL
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/check_tables.py"
          --objdump "${QUADRILL_OBJDUMP}" --init PyInit_Quadrill $<TARGET_FILE:Quadrill>
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/check_tables.py"
          --objdump "${QUADRILL_OBJDUMP}" --init PyInit_Add_strategy_Quadrill
          $<TARGET_FILE:Add_strategy_Quadrill>
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/check_tables.py"
          --objdump "${QUADRILL_OBJDUMP}" --init PyInit__exact
          $<TARGET_FILE:roulette_lab_exact>
  DEPENDS Quadrill Add_strategy_Quadrill roulette_lab_exact
  VERBATIM)

include(${CMAKE_SOURCE_DIR}/windows/tests.cmake)
