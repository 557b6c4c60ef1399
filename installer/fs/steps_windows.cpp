// The file-system steps of a rewrite on Windows, where the host ships: the
// steps of files_windows.cpp, with their failures raised as the
// interpreter's errors, and the folder's named mutex waited for as on POSIX
// the folder's lock is (the temporary file: temp_windows.cpp).
//
// Differences from POSIX: the new version always has a hidden name while it
// is written (no unnamed files), its owner is the writer, and the folder is
// not synced (NTFS journals the rename). Paths arrive as UTF-8 (the
// interpreter's file-system encoding there) and go to the wide calls.
#ifdef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include "common/ref.h"
#include "failure_windows.h"
#include "files_windows.h"
#include "fs.h"
#include "mutex_windows.h"

namespace inst::fs {

namespace {

// Long enough for any rewrite of a page (milliseconds) to finish, short
// enough that a stuck one is reported instead of waited for without end;
// waited for in slices, so that an interrupt is seen.
constexpr unsigned long kLockWaitMilliseconds = 10000;
constexpr unsigned long kLockSliceMilliseconds = 50;
// A process that has the page open only to look at it lets go within
// microseconds; a scanner within a fraction of a second.
constexpr unsigned long kReplacePatienceMilliseconds = 2000;

}  // namespace

int resolve(const char* path, PyObject* shown, Resolved& out) {
    win::Failure f;
    if (win::final_path(path, out.target, f) < 0) return raise_failure(f, shown);
    size_t slash = out.target.find_last_of("\\/");
    if (slash == std::string::npos) return raise_errno(ENOENT, shown);
    bool root = slash == 2 && out.target[1] == ':';  // keep "C:\" whole
    out.folder = out.target.substr(0, root ? slash + 1 : slash);
    out.base = out.target.substr(slash + 1);
    return 0;
}

int stat_regular(const char* path, PyObject* shown, Stat& st) {
    win::Failure f;
    return win::stat_regular(path, st, f) < 0 ? raise_failure(f, shown) : 0;
}

int open_regular(const char* path, PyObject* shown, Fd& fd, Stat& st) {
    win::Failure f;
    int raw = -1;
    int done = win::open_regular(path, raw, st, f);
    fd.reset(raw);
    return done < 0 ? raise_failure(f, shown) : 0;
}

int probe_writable(const char* path, PyObject* shown) {
    win::Failure f;
    return win::probe_writable(path, f) < 0 ? raise_failure(f, shown) : 0;
}

int same_version(const char* path, const Stat& seen) {
    win::Failure f;
    int same = win::same_version(path, seen, f);
    return same < 0 ? raise_failure(f, std::string(path)) : same;
}

int lock_folder(const std::string& folder, PyObject* shown, FolderLock& lock) {
    win::Failure f;
    if (lock.mutex.open(folder, f) < 0) return raise_failure(f, folder);
    for (unsigned long waited = 0;; waited += kLockSliceMilliseconds) {
        int got;
        Py_BEGIN_ALLOW_THREADS
        got = lock.mutex.wait(kLockSliceMilliseconds, f);
        Py_END_ALLOW_THREADS
        if (got < 0) return raise_failure(f, folder);
        if (got > 0) {
            lock.held = true;
            return 0;
        }
        if (PyErr_CheckSignals() < 0) return -1;
        if (waited >= kLockWaitMilliseconds) {
            PyErr_Format(PyExc_TimeoutError,
                         "another rewrite in the folder of %R held its lock for over %d "
                         "seconds; the file was left alone",
                         shown, static_cast<int>(kLockWaitMilliseconds / 1000));
            return -1;
        }
    }
}

int lock_page(const Fd&, const char*, PyObject*, bool, Stat&) { return 1; }

int replace_page(const std::string& temp, const std::string& target, PyObject* target_text) {
    win::Failure f;
    int done;
    Py_BEGIN_ALLOW_THREADS
    done = win::replace_file(temp, target, kReplacePatienceMilliseconds, f);
    Py_END_ALLOW_THREADS
    if (done == 0) return 0;
    py::Ref from = py::Ref::steal(PyUnicode_DecodeFSDefaultAndSize(temp.data(), temp.size()));
    if (!from) return -1;
    if (f.winerror == 0) return raise_failure(f, from.get());
    PyErr_SetExcFromWindowsErrWithFilenameObjects(PyExc_OSError, static_cast<int>(f.winerror),
                                                  from.get(), target_text);
    return -1;
}

int keep_attributes(const std::string& temp, const Stat& original) {
    win::Failure f;
    return win::keep_attributes(temp, original, f) < 0 ? raise_failure(f, temp) : 0;
}

int system_name(const std::string& path, std::string& out) {
    win::Failure f;
    std::wstring w;
    if (win::system_path(path, w, f) < 0) return raise_failure(f, path);
    out = win::narrow(w);
    return 0;
}

int sync_folder(const FolderLock&, const std::string&) { return 0; }

int keep_owner(int, const Stat&) { return 0; }

int kept_mode(int, const Stat& original) { return original.st_mode & 07777; }

}  // namespace inst::fs

#endif  // _WIN32
