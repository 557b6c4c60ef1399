# The native Windows test program: the installer's Windows file steps and the
# settings hand-off's look at its file, from the modules' own sources, with
# no interpreter (they need none). `make check` runs it under Wine.
add_executable(quadrill_windows_tests
  ${CMAKE_SOURCE_DIR}/tests/windows/main.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/helpers.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/installer_steps.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/concurrency.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/settings_look.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/rewrite_faults.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/long_paths.cpp
  ${CMAKE_SOURCE_DIR}/installer/fs/files_windows.cpp
  ${CMAKE_SOURCE_DIR}/installer/fs/paths_windows.cpp
  ${CMAKE_SOURCE_DIR}/installer/fs/mutex_windows.cpp
  ${CMAKE_SOURCE_DIR}/installer/fs/temp_name.cpp
  ${CMAKE_SOURCE_DIR}/engine/settings/content_windows.cpp)
# temp_name.cpp's header declares the interpreter-facing steps too; only its
# types are used, so the headers are needed and python312.dll is not. The
# tests name the modules' headers from the source folder
# ("installer/fs/fs.h").
target_include_directories(quadrill_windows_tests PRIVATE "${_py_headers}" ${CMAKE_SOURCE_DIR})
target_compile_options(quadrill_windows_tests PRIVATE ${QUADRILL_WARNINGS})
target_link_libraries(quadrill_windows_tests PRIVATE shell32)
set_target_properties(quadrill_windows_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

# The load test: the .pyd files loaded against a stand-in python312.dll that
# exports exactly the names of their import libraries.
set(_standin_dir "${CMAKE_BINARY_DIR}/standin")
add_custom_command(
  OUTPUT "${_standin_dir}/python312_standin.cpp"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_standin_dir}"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/standin_python.py"
          --output "${_standin_dir}/python312_standin.cpp"
          "${CMAKE_CURRENT_BINARY_DIR}/Quadrill-python312.def"
          "${CMAKE_CURRENT_BINARY_DIR}/Add_strategy_Quadrill-python312.def"
          "${CMAKE_CURRENT_BINARY_DIR}/roulette_lab_exact-python312.def"
  DEPENDS Quadrill_implib Add_strategy_Quadrill_implib roulette_lab_exact_implib
          "${CMAKE_SOURCE_DIR}/windows/standin_python.py"
  VERBATIM)
add_library(python312_standin SHARED "${_standin_dir}/python312_standin.cpp")
set_target_properties(python312_standin PROPERTIES
  PREFIX "" OUTPUT_NAME python312 RUNTIME_OUTPUT_DIRECTORY "${_standin_dir}")
add_executable(quadrill_windows_load ${CMAKE_SOURCE_DIR}/tests/windows/load_modules.cpp)
target_include_directories(quadrill_windows_load PRIVATE "${_py_headers}")
target_compile_options(quadrill_windows_load PRIVATE ${QUADRILL_WARNINGS})
set_target_properties(quadrill_windows_load PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
add_dependencies(quadrill_windows_load python312_standin Quadrill Add_strategy_Quadrill
                 roulette_lab_exact)
