/* The interpreter's configuration as its 64-bit Windows build (CPython 3.12,
   python312.dll) has it, for compiling extension modules against it with
   MinGW-w64. Python.h includes "pyconfig.h" from its own folder, so the
   cross build copies the 3.12 headers into the build tree and puts this file
   there in place of the build machine's own.

   Only what the public headers read: the platform, the shared library's
   import linkage, the sizes of the LLP64 model (long is 4 bytes, wchar_t 2)
   and the thread flavour. None of the POSIX headers are claimed. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

#if !defined(_WIN64) || !defined(__MINGW64__)
#error "this configuration is for 64-bit Windows builds with MinGW-w64 only"
#endif

#define MS_WIN32
#define MS_WIN64
#define MS_WINDOWS
#define NT_THREADS
#define PLATFORM "win32"

/* Extension modules import the interpreter's functions and data from
   python312.dll (__declspec(dllimport)) and export their PyInit_. */
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_DOUBLE 8
#define SIZEOF_FLOAT 4
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_UINTPTR_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_OFF_T 4
#define SIZEOF_FPOS_T 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF__BOOL 1
#define SIZEOF_PID_T SIZEOF_INT
#define SIZEOF_HKEY 8
#define ALIGNOF_SIZE_T 8
#define ALIGNOF_LONG 4

/* Py_ssize_t is the 64-bit signed integer, as in the interpreter's build. */
#define HAVE_SSIZE_T 1
#define HAVE_WCHAR_H 1
#define HAVE_STDDEF_H 1

#endif /* Py_CONFIG_H */
