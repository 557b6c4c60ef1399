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
    bool operator==(const Content& o) const { return readable == o.readable && bytes == o.bytes; }
};

#ifdef _WIN32
// The whole file, in binary, through _wfopen: a wide path, so a folder name
// outside the ANSI code page is read as it is named.
Content read_content(const wchar_t* path);

// The settings file held open by the hand-off, shared so that the host may
// still write or remove it: looked at, and emptied, through this handle,
// without the interpreter. Windows refuses to rename a new version over a
// file that is open, so the hand-off holds it only around its looks.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    // 0, or the Windows error of the open (ERROR_FILE_NOT_FOUND: missing).
    unsigned long open(const wchar_t* path);
    void close();
    // True when both held (or last held) the same file.
    bool same_file(const HeldFile& other) const {
        return known_ && other.known_ && volume_ == other.volume_ && index_ == other.index_;
    }
    // Its content now into `out`; true when `path` still names this very
    // file (same volume and file number).
    bool look(const wchar_t* path, Content& out) const;
    // Empties it: 0, or the Windows error.
    unsigned long empty();

private:
    void* handle_ = nullptr;
    bool known_ = false;
    unsigned long volume_ = 0;
    unsigned long long index_ = 0;
};
#endif

}  // namespace live
}  // namespace qd
