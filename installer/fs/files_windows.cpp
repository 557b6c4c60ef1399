// The Windows file steps of a rewrite, without the interpreter.
#ifdef _WIN32

#include "files_windows.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

namespace inst::win {

namespace {

int refuse_unless_regular(const Version& v, Failure& f) {
    if ((v.st_mode & _S_IFMT) == _S_IFREG) return 0;
    if ((v.st_mode & _S_IFMT) == _S_IFDIR) return crt_failure(f, EISDIR);
    f = Failure();
    f.device = true;
    return -1;
}

// _wsopen_s, binary and not inherited; sharing like the interpreter's open().
int open_wide(const std::string& path, int flags, int& fd, Failure& f) {
    std::wstring w;
    if (system_path(path, w, f) < 0) return -1;
    fd = -1;
    errno_t err = _wsopen_s(&fd, w.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                            _S_IREAD | _S_IWRITE);
    return err == 0 ? 0 : crt_failure(f, err);
}

unsigned long long ticks(const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The identity and last write of an open file.
int identify(HANDLE h, Version& v, Failure& f) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return system_failure(f, GetLastError());
    v.volume = info.dwVolumeSerialNumber;
    v.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    v.written = ticks(info.ftLastWriteTime);
    v.attributes = info.dwFileAttributes;
    return 0;
}

// A handle for looking at a file: no data access, so it neither waits for
// nor blocks anyone, whatever sharing they asked for.
HANDLE open_for_attributes(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// "\\?\C:\x" to "C:\x", "\\?\UNC\server\share" to "\\server\share".
std::wstring without_long_prefix(const std::wstring& p) {
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + p.substr(8);
    if (p.compare(0, 4, L"\\\\?\\") == 0) return p.substr(4);
    return p;
}

}  // namespace

int final_path(const std::string& path, std::string& out, Failure& f) {
    std::wstring w, given;
    if (system_path(path, w, f) < 0 || wide(path, given, f) < 0) return -1;
    HANDLE h = open_for_attributes(w);
    if (h == INVALID_HANDLE_VALUE) return system_failure(f, GetLastError());
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buf.size()) {
        buf.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    // A volume without a drive letter, or a file system driver that cannot
    // tell: the full path as given, which is what the rewrite had before.
    if (n == 0 || n >= buf.size()) {
        if (full_path(given, buf, f) < 0) return -1;
        out = narrow(buf);
        return 0;
    }
    buf.resize(n);
    out = narrow(without_long_prefix(buf));
    return 0;
}

int stat_regular(const std::string& path, Version& v, Failure& f) {
    std::wstring w;
    if (system_path(path, w, f) < 0) return -1;
    v = Version();
    if (_wstat64(w.c_str(), &v) < 0) return crt_failure(f, errno);
    return refuse_unless_regular(v, f);
}

int open_regular(const std::string& path, int& fd, Version& v, Failure& f) {
    if (open_wide(path, _O_RDONLY, fd, f) < 0) return -1;
    v = Version();
    if (_fstat64(fd, &v) < 0) return crt_failure(f, errno);
    if (refuse_unless_regular(v, f) < 0) return -1;
    return identify(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), v, f);
}

int probe_writable(const std::string& path, Failure& f) {
    std::wstring w;
    if (system_path(path, w, f) < 0) return -1;
    // The read-only attribute is what Windows refuses a write for (a
    // replace onto the file included); asked for directly, it is refused
    // also where the process could write the file's data anyway.
    DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return crt_failure(f, EACCES);
    }
    int fd = -1;
    if (open_wide(path, _O_WRONLY, fd, f) < 0) return -1;
    _close(fd);
    return 0;
}

int same_version(const std::string& path, const Version& seen, Failure& f) {
    std::wstring w;
    if (system_path(path, w, f) < 0) return -1;
    HANDLE h = open_for_attributes(w);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return 0;
        return system_failure(f, err);
    }
    Version now;
    LARGE_INTEGER size;
    int known = identify(h, now, f);
    bool sized = GetFileSizeEx(h, &size) != 0;
    DWORD err = GetLastError();
    CloseHandle(h);
    if (known < 0) return -1;
    if (!sized) return system_failure(f, err);
    return now.volume == seen.volume && now.index == seen.index && size.QuadPart == seen.st_size &&
           now.written == seen.written;
}

int replace_file(const std::string& temp, const std::string& target, unsigned long patience_ms,
                 Failure& f) {
    std::wstring from, to;
    if (system_path(temp, from, f) < 0 || system_path(target, to, f) < 0) return -1;
    unsigned long waited = 0, pause = 1;
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
        DWORD err = GetLastError();
        bool in_use = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
        if (!in_use || waited >= patience_ms) return system_failure(f, err);
        Sleep(pause);
        waited += pause;
        if (pause < 32) pause *= 2;
    }
}

int create_exclusive(const std::string& path, int& fd, Failure& f) {
    std::wstring w;
    if (system_path(path, w, f) < 0) return -1;
    fd = -1;
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return crt_failure(f, EEXIST);
        return system_failure(f, err);
    }
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd >= 0) return 0;
    int err = errno;
    CloseHandle(h);
    DeleteFileW(w.c_str());
    return crt_failure(f, err);
}

int keep_attributes(const std::string& path, const Version& original, Failure& f) {
    const DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                           FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
    DWORD kept = original.attributes & settable;
    std::wstring w;
    if (system_path(path, w, f) < 0) return -1;
    if (!SetFileAttributesW(w.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL)) {
        return system_failure(f, GetLastError());
    }
    return 0;
}

void remove_file(const std::string& path) {
    std::wstring w;
    Failure ignored;
    if (system_path(path, w, ignored) == 0) DeleteFileW(w.c_str());
}

void discard_file(int fd, const std::string& path) {
    if (fd >= 0) _close(fd);
    if (!path.empty()) remove_file(path);
}

void remove_matching(const std::string& folder, const std::string& base,
                     bool (*matches)(const char* name, const std::string& base)) {
    std::string within = folder;
    if (!within.empty() && within.back() != '\\' && within.back() != '/') within += '\\';
    std::wstring pattern;
    Failure ignored;
    if (system_path(within + "*", pattern, ignored) < 0) return;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    do {
        std::string name = narrow(entry.cFileName);
        if (!(entry.dwFileAttributes & skip) && matches(name.c_str(), base)) {
            remove_file(within + name);  // best effort: one in use stays
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

}  // namespace inst::win

#endif  // _WIN32
