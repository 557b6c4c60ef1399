// The temporary file of a rewrite on Windows: always named while it is
// written (Windows has no unnamed files), under the hidden name that a later
// rewrite of the folder removes, under the folder's mutex, when a killed one
// left it behind.
#ifdef _WIN32

#include <errno.h>

#include "failure_windows.h"
#include "files_windows.h"
#include "fs.h"
#include "mutex_windows.h"

namespace inst::fs {

namespace {

constexpr int kNameAttempts = 100;

}  // namespace

// Closed first: Windows removes no file that is still open without delete
// sharing.
void Temp::discard() {
    win::discard_file(fd.release(), path);
    path.clear();
}

int create_temp(const std::string& folder, const std::string& base, bool, Temp& t) {
    t.discard();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = temp_path(folder, base);
        win::Failure f;
        int raw = -1;
        if (win::create_exclusive(path, raw, f) == 0) {
            t.fd.reset(raw);
            t.path = path;
            return 0;
        }
        if (f.err != EEXIST) return raise_failure(f, path);
    }
    return raise_errno(EEXIST, folder);
}

Naming name_temp(Temp&, const std::string&, const std::string&) { return Naming::named; }

// Every live rewrite of the folder holds its mutex while its file exists,
// so with the mutex held a file of the temporary shape is a leftover.
void remove_stale_temps(const FolderLock& lock, const std::string& base) {
    if (lock.held) win::remove_matching(lock.mutex.folder(), base, is_temp_name);
}

// The folder's mutex is always held, so remove_stale_temps has removed
// every leftover of the page already.
void remove_version_temp(const std::string&, const std::string&, const std::string&) {}

}  // namespace inst::fs

#endif  // _WIN32
