# Cross-building for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64, its win32 thread model: no winpthread DLL).
#
# The modules are linked against the Universal C Runtime, the one the
# Windows interpreter itself uses, not MinGW's default msvcrt.dll: a file
# descriptor, errno, a FILE* or malloc'ed memory then means the same thing
# on both sides of the module boundary (the installer hands its descriptors
# to the interpreter's open() and os.fsync()). GCC 12 has no -mcrtdll, so a
# copy of the compiler's own specs with the C runtime library swapped does it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QUADRILL_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${QUADRILL_MINGW_PREFIX}-g++-win32 ${QUADRILL_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUADRILL_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUADRILL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The specs file lives in each build folder (try_compile ones included).
set(_ucrt_specs "${CMAKE_BINARY_DIR}/ucrt.specs")
if(NOT EXISTS "${_ucrt_specs}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs
                  OUTPUT_VARIABLE _specs RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _specs MATCHES "-lmsvcrt")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -dumpspecs gave no C runtime to swap")
  endif()
  string(REPLACE "-lmsvcrt" "-lucrt" _specs "${_specs}")
  file(WRITE "${_ucrt_specs}" "${_specs}")
endif()
set(CMAKE_CXX_FLAGS_INIT "-D_UCRT")
# Quoted: the build folder's path may hold a space.
set(_link_init "\"-specs=${_ucrt_specs}\" -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link_init}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link_init}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link_init}")
