// A small frame for the native Windows tests: named cases, each a function
// that reports what it found wrong; a closing "N passed, N failed" line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "installer/fs/files_windows.h"

namespace wt {

struct Case {
    const char* name;
    void (*run)();
};

// Every case of a file registers itself with one of these.
struct Register {
    Register(const char* name, void (*run)());
};

// Records a failure of the running case (it goes on, to report them all).
void fail(const char* file, int line, const std::string& what);

#define WT_CASE(name)                                     \
    static void name();                                   \
    static ::wt::Register name##_registered(#name, name); \
    static void name()

#define WT_EXPECT(cond)                                                 \
    do {                                                                \
        if (!(cond)) ::wt::fail(__FILE__, __LINE__, "expected " #cond); \
    } while (0)

#define WT_EQ(a, b)                                                                  \
    do {                                                                             \
        if (!((a) == (b))) ::wt::fail(__FILE__, __LINE__, "expected " #a " == " #b); \
    } while (0)

// A UTF-8 path as the wide calls take it (as given: no "\\?\" form).
std::wstring wide(const std::string& utf8);

// A fresh folder under the test's scratch folder, UTF-8.
std::string scratch(const std::string& name);

// Whole-file helpers, on the wide calls (UTF-8 paths).
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// Names of the entries of a folder, "." and ".." left out.
std::vector<std::string> entries(const std::string& folder);

// This test program's own path, for the cases that start copies of it.
std::wstring self_path();

}  // namespace wt
