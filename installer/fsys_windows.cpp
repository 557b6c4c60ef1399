// The file-system steps of a rewrite on Windows, where the host ships.
//
// Simpler than the POSIX steps: rewrites are not serialised by a lock (a
// concurrent writer is checked for only by the comparison before the
// replace), the new version always has a hidden name while it is written
// (no unnamed files; a later rewrite does not remove a leftover, since
// without the lock it cannot tell one from a live rewrite's), its owner is
// the writer, and the folder is not synced (NTFS journals the rename).
// Paths arrive as UTF-8 (the interpreter's file-system encoding there) and
// go to the wide-character calls.
#ifdef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

#include "fsys.h"

namespace inst::fs {

namespace {

constexpr int kNameAttempts = 100;

std::wstring wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

int refuse_unless_regular(const Stat& st, PyObject* shown) {
    if ((st.st_mode & _S_IFMT) == _S_IFREG) return 0;
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) return raise_errno(EISDIR, shown);
    PyErr_Format(PyExc_OSError, "%R is a device, not a regular file; it was left alone", shown);
    return -1;
}

int open_wide(const std::string& path, int flags, Fd& fd) {
    int raw = -1;
    errno_t err = _wsopen_s(&raw, wide(path).c_str(), flags | _O_BINARY | _O_NOINHERIT,
                            _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (err != 0) {
        errno = err;
        return -1;
    }
    fd.reset(raw);
    return 0;
}

}  // namespace

int resolve(const char* path, PyObject* shown, Resolved& out) {
    wchar_t* full = _wfullpath(nullptr, wide(path).c_str(), 0);
    if (!full) return raise_errno(errno, shown);
    out.target = narrow(full);
    free(full);
    size_t slash = out.target.find_last_of("\\/");
    bool root = slash == 2 && out.target[1] == ':';  // keep "C:\" whole
    out.folder = out.target.substr(0, root ? slash + 1 : slash);
    out.base = out.target.substr(slash + 1);
    return 0;
}

int stat_regular(const char* path, PyObject* shown, Stat& st) {
    if (_wstat64(wide(path).c_str(), &st) < 0) return raise_errno(errno, shown);
    return refuse_unless_regular(st, shown);
}

int open_regular(const char* path, PyObject* shown, Fd& fd, Stat& st) {
    if (open_wide(path, _O_RDONLY, fd) < 0) return raise_errno(errno, shown);
    if (_fstat64(fd.get(), &st) < 0) return raise_errno(errno, shown);
    return refuse_unless_regular(st, shown);
}

int probe_writable(const char* path, PyObject* shown) {
    Fd fd;
    return open_wide(path, _O_WRONLY, fd) < 0 ? raise_errno(errno, shown) : 0;
}

int same_version(const char* path, const Stat& seen) {
    Stat now;
    if (_wstat64(wide(path).c_str(), &now) < 0) {
        if (errno == ENOENT) return 0;
        return raise_errno(errno, std::string(path));
    }
    return now.st_size == seen.st_size && now.st_mtime == seen.st_mtime &&
           now.st_ctime == seen.st_ctime;
}

int lock_folder(const std::string&, PyObject*, FolderLock&) { return 0; }

int sync_folder(const FolderLock&, const std::string&) { return 0; }

int keep_owner(int, const Stat&) { return 0; }

void Temp::discard() {
    if (!path.empty()) _wunlink(wide(path).c_str());
    path.clear();
    fd.reset();
}

int create_temp(const std::string& folder, const std::string& base, bool, Temp& t) {
    t.discard();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = temp_path(folder, base);
        if (open_wide(path, _O_WRONLY | _O_CREAT | _O_EXCL, t.fd) == 0) {
            t.path = path;
            return 0;
        }
        if (errno != EEXIST) return raise_errno(errno, path);
    }
    return raise_errno(EEXIST, folder);
}

int name_temp(Temp&, const std::string&, const std::string&) { return 0; }

void remove_stale_temps(const FolderLock&, const std::string&) {}

}  // namespace inst::fs

#endif  // _WIN32
