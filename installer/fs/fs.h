// The file-system steps of a whole-file rewrite, on the system's own calls:
// the checks that keep a rewrite to regular files, the folder's and the
// page's locks that serialise rewrites, and the temporary file that becomes
// the new version. Each system's file of a kind defines all of its steps
// (steps_posix.cpp and steps_windows.cpp, temp_posix.cpp and
// temp_windows.cpp); temp_name.cpp, the temporary names, is shared.
//
// Paths are the system's bytes; `shown` is what an error message names (the
// path as the caller gave it). Every int function returns -1 with a Python
// exception set when it fails, else 0 or the value its comment names.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/fd.h"

#ifdef _WIN32
#include "files_windows.h"
#include "mutex_windows.h"
#endif

namespace inst::fs {

using py::Fd;
using py::raise_errno;

#ifdef _WIN32
using Stat = win::Version;  // with the file's identity, which _stat64 lacks
#else
using Stat = struct stat;
#endif

// Where path leads once every symbolic link is resolved: the rewrite
// replaces that file rather than a link to it.
struct Resolved {
    std::string target;  // absolute
    std::string folder;  // the target's folder and name
    std::string base;
};
int resolve(const char* path, PyObject* shown, Resolved& out);

// stat() following links; refuses anything but a regular file, before
// anything opens it (a FIFO would block, a device would be replaced).
int stat_regular(const char* path, PyObject* shown, Stat& st);

// Opens the file for reading without waiting on a FIFO or a device that
// took its place since, and refuses those; st is the opened file's status.
int open_regular(const char* path, PyObject* shown, Fd& fd, Stat& st);

// Fails with the system's error when the file cannot be opened for
// writing, so that it is not rewritten by way of its folder either.
int probe_writable(const char* path, PyObject* shown);

// 1 when path still names the file version `seen` (same file, size,
// modification and change times), 0 when another writer changed or
// replaced it, -1 on error.
int same_version(const char* path, const Stat& seen);

// The folder's lock, held while `held`; the folder stays open for the
// final sync either way.
struct FolderLock {
    Fd folder;
    bool held = false;
#ifdef _WIN32
    win::FolderMutex mutex;  // Windows: the folder's named mutex instead
#endif
};

// Takes the folder's exclusive lock, waiting a bounded time (interruptible)
// for another rewrite to finish. Where the folder cannot be locked at all
// (not readable, or a file system without locks), returns 0 unlocked.
int lock_folder(const std::string& folder, PyObject* shown, FolderLock& lock);

// Takes the lock of the page opened as `page`, waiting as lock_folder does.
// 1 when it is held and path still names that file, whose status is then
// in `st`; 0 when path names another file now (open and lock that one); -1
// with an error set, also when neither this lock nor the folder's
// (`folder_held`) can be had.
// On Windows the folder's mutex is always held (lock_folder fails
// otherwise) and is the page's lock too: 1 at once.
int lock_page(const Fd& page, const char* path, PyObject* shown, bool folder_held, Stat& st);

#ifdef _WIN32
// The replace on Windows: the temporary file t takes target's place, a
// moment in which another process has the page open waited out. Fails as
// os.replace(t.path, target_text) does.
int replace_page(const std::string& temp, const std::string& target, PyObject* target_text);

// Gives the temporary file the attributes the page had when it was read
// (system, archive, hidden...), and drops any it gained from its own name.
int keep_attributes(const std::string& temp, const Stat& original);

// The name that the interpreter's own calls (os.chmod) are given for path:
// the form of the system's calls, "\\?\" where the path is too long for
// the classic limit, else path itself.
int system_name(const std::string& path, std::string& out);
#endif

// Makes the folder's new entry durable after the replace.
int sync_folder(const FolderLock& lock, const std::string& folder);

// Gives the new file the original's owner and group, or its group alone,
// as far as the process may.
int keep_owner(int fd, const Stat& original);

// The permission bits the new file (after keep_owner) gets: the original's,
// less the set-user-ID and set-group-ID bits when its owner or its group
// could not be kept (as `cp -p` does): they would grant the new owner's or
// group's rights, which the original's owner never gave. -1 with an error
// set. On Windows, where the owner is not kept, the original's bits.
int kept_mode(int fd, const Stat& original);

// The new version while it is written: a file without a name where the
// system offers one, else a hidden name that is_stale_temp() recognises.
// Whatever name it still has when it goes is removed.
struct Temp {
    Fd fd;
    std::string path;   // empty while it has no name
    std::string token;  // the name's token (version_token), or empty for a fresh one
    Temp() = default;
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() { discard(); }
    void discard();
};

// Creates the temporary file in the folder: unnamed when asked and the
// system can, else under a fresh hidden name.
int create_temp(const std::string& folder, const std::string& base, bool unnamed, Temp& t);

// What name_temp did.
enum class Naming {
    error = -1,   // an exception is set
    named,        // it has its hidden name (or had one already)
    unsupported,  // the system cannot name an unnamed file here: write a named one
};

// Gives an unnamed temporary file a hidden name beside the page, so it can
// replace it.
Naming name_temp(Temp& t, const std::string& folder, const std::string& base);

// The hidden name of a temporary file: ".<page>.<12 hex digits>.tmp" in the
// page's folder, the page's name cut to keep it under the usual limit. The
// digits are `token`, or fresh ones for every call when it is empty.
std::string temp_path(const std::string& folder, const std::string& base,
                      const std::string& token = std::string());
// The token of the name that rewrites of the page version `locked` (read
// and locked through lock_page) give their file where the folder cannot be
// listed: the next rewrite of that version knows the name without a
// listing. Two live versions have different inodes, hence different names.
std::string version_token(const Stat& locked);
// True for a name of that shape for the page `base`.
bool is_temp_name(const char* name, const std::string& base);

// Removes what killed rewrites of the page left in the folder. Only called
// with the lock held: every live rewrite holds it while its file exists.
void remove_stale_temps(const FolderLock& lock, const std::string& base);

// Removes the file named with `token` that a killed rewrite of the same
// page version left. Only called with the page's lock held. On Windows,
// where the folder's mutex is always held and every leftover is removed
// under it, nothing.
void remove_version_temp(const std::string& folder, const std::string& base,
                         const std::string& token);

}  // namespace inst::fs
