# The native Windows test program: the installer's Windows file steps and the
# settings hand-off's look at its file, from the modules' own sources, with
# no interpreter (they need none). `make check` runs it under Wine.
add_executable(quadrill_windows_tests
  ${CMAKE_SOURCE_DIR}/tests/windows/main.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/helpers.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/installer_steps.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/concurrency.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/settings_look.cpp
  ${CMAKE_SOURCE_DIR}/installer/winfiles.cpp
  ${CMAKE_SOURCE_DIR}/installer/tempname.cpp
  ${CMAKE_SOURCE_DIR}/engine/live/file_content.cpp)
# tempname.cpp's header declares the interpreter-facing steps too; only its
# types are used, so the headers are needed and python312.dll is not.
target_include_directories(quadrill_windows_tests PRIVATE "${_py_headers}")
target_compile_options(quadrill_windows_tests PRIVATE ${QUADRILL_WARNINGS})
target_link_libraries(quadrill_windows_tests PRIVATE shell32)
set_target_properties(quadrill_windows_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
