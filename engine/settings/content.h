// What a file holds at one moment: the settings hand-off compares two such
// looks to tell whether the host wrote the file in between. On Windows the
// look is read_content (content_windows.cpp), below the interpreter and
// without it; on POSIX the hand-off looks through the descriptor it holds.
#pragma once

#include <string>

namespace qd {
namespace live {

struct Content {
    bool readable = false;  // false: missing or unreadable (read_data_from_file
                            // reports that with its own error)
    std::string bytes;
    bool operator==(const Content& o) const {
        return readable == o.readable && bytes == o.bytes;
    }
};

#ifdef _WIN32
// The whole file, in binary, through _wfopen: a wide path, so a folder name
// outside the ANSI code page is read as it is named.
Content read_content(const wchar_t* path);
#endif

}  // namespace live
}  // namespace qd
