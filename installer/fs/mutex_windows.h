// The lock of a folder's rewrites on Windows, without the interpreter.
#pragma once

#ifdef _WIN32

#include <string>

#include "files_windows.h"

namespace inst::win {

// The kernel mutex that serialises rewrites in one folder, across processes
// and threads. Its name is derived from the folder's full path, case-folded
// (Windows file names ignore case), so every way of naming the folder finds
// the same mutex; it lives only while a handle to it is open, so nothing is
// left on disk or behind a killed process.
class FolderMutex {
public:
    FolderMutex() = default;
    FolderMutex(const FolderMutex&) = delete;
    FolderMutex& operator=(const FolderMutex&) = delete;
    ~FolderMutex() { close(); }

    int open(const std::string& folder, Failure& f);
    // Waits up to `milliseconds` for it: 1 held, 0 still taken, -1 error.
    // A holder that ended without releasing it leaves it to the next one.
    int wait(unsigned long milliseconds, Failure& f);
    bool held() const { return held_; }
    const std::string& folder() const { return folder_; }
    void release();
    void close();

    static std::wstring name_for(const std::wstring& folder);

private:
    std::string folder_;
    void* handle_ = nullptr;
    bool held_ = false;
};

}  // namespace inst::win

#endif  // _WIN32
