// What a file holds at one moment, read below the interpreter and without
// it: the settings hand-off compares two such looks to tell whether the
// host wrote the file in between.
#pragma once

#include <string>

namespace qd {
namespace live {

struct Content {
    bool readable = false;  // false: missing or unreadable
    std::string bytes;
    bool operator==(const Content& o) const {
        return readable == o.readable && bytes == o.bytes;
    }
};

// The whole file, in binary. On Windows the path is wide (_wfopen), so a
// folder name outside the ANSI code page is read as it is named.
#ifdef _WIN32
Content read_content(const wchar_t* path);
#else
Content read_content(const char* path);
#endif

}  // namespace live
}  // namespace qd
