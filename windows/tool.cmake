# roulette_lab._exact for 64-bit Windows: the tool's exact solver from the
# same sources as the native build, as roulette_lab/_exact.cp312-win_amd64.pyd
# beside the two modules (included by windows/modules.cmake, after its
# quadrill_windows_module).
file(GLOB _solver_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/roulette_lab/solver/*.cpp)
quadrill_windows_module(roulette_lab_exact ${_solver_sources}
                        ${CMAKE_SOURCE_DIR}/engine/native/plan.cpp ${QUADRILL_COMMON_SOURCES})
target_include_directories(roulette_lab_exact_objects PRIVATE ${CMAKE_SOURCE_DIR}
                           ${CMAKE_SOURCE_DIR}/engine)
set_target_properties(roulette_lab_exact PROPERTIES
  OUTPUT_NAME _exact
  LIBRARY_OUTPUT_DIRECTORY "${QUADRILL_OUTPUT_DIR}/roulette_lab")

add_custom_target(check_tables_tool ALL
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/windows/check_tables.py"
          --objdump "${QUADRILL_OBJDUMP}" --init PyInit__exact $<TARGET_FILE:roulette_lab_exact>
  DEPENDS roulette_lab_exact
  VERBATIM)
