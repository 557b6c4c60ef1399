// The Windows look at the settings file.
#ifdef _WIN32

#include "content.h"

#include <windows.h>

#include <cstdio>

namespace qd {
namespace live {

Content read_content(const wchar_t* path) {
    Content out;
    std::FILE* f = _wfopen(path, L"rb");
    if (!f) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.bytes.append(buf, n);
    out.readable = !std::ferror(f);
    std::fclose(f);
    return out;
}

namespace {

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info) != 0;
}

}  // namespace

HeldFile::~HeldFile() { close(); }

void HeldFile::close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

unsigned long HeldFile::open(const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    handle_ = h;
    BY_HANDLE_FILE_INFORMATION info;
    known_ = identity(h, info);
    volume_ = info.dwVolumeSerialNumber;
    index_ = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}

bool HeldFile::look(const wchar_t* path, Content& out) const {
    out = Content();
    char buf[4096];
    OVERLAPPED at{};
    DWORD n = 0;
    unsigned long long offset = 0;
    bool ok;
    while ((ok = ReadFile(handle_, buf, sizeof buf, &n, &at) != 0) && n > 0) {
        out.bytes.append(buf, n);
        offset += n;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    }
    out.readable = ok || GetLastError() == ERROR_HANDLE_EOF;
    HANDLE now = CreateFileW(path, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION mine, named;
    bool same = identity(handle_, mine) && identity(now, named) &&
                mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                mine.nFileIndexHigh == named.nFileIndexHigh &&
                mine.nFileIndexLow == named.nFileIndexLow;
    if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
    return same;
}

unsigned long HeldFile::empty() {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
        return GetLastError();
    }
    return 0;
}

}  // namespace live
}  // namespace qd

#endif  // _WIN32
