// The checks, the folder lock, the owner and the final sync of a rewrite,
// on POSIX systems.
#ifndef _WIN32

#include "fs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace inst::fs {

namespace {

// Long enough for any rewrite of a page (milliseconds) to finish, short
// enough that a stuck one is reported instead of waited for without end.
constexpr double kLockWaitSeconds = 10.0;

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

int refuse_unless_regular(const Stat& st, PyObject* shown) {
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return raise_errno(EISDIR, shown);
    PyErr_Format(PyExc_OSError, "%R is a %s, not a regular file; it was left alone", shown,
                 kind_of(st.st_mode));
    return -1;
}

double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sleeps without holding the interpreter, so that the thread holding the
// lock in this process can finish.
void sleep_released(long nanoseconds) {
    timespec ts{0, nanoseconds};
    Py_BEGIN_ALLOW_THREADS
    nanosleep(&ts, nullptr);
    Py_END_ALLOW_THREADS
}

// For the temporary file, which has no name to show.
int raise_plain_errno() {
    PyErr_SetFromErrno(PyExc_OSError);
    return -1;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

int resolve(const char* path, PyObject* shown, Resolved& out) {
    char* real = realpath(path, nullptr);
    if (!real) return raise_errno(errno, shown);
    out.target = real;
    free(real);
    size_t slash = out.target.rfind('/');
    out.folder = slash == 0 ? std::string("/") : out.target.substr(0, slash);
    out.base = out.target.substr(slash + 1);
    return 0;
}

int stat_regular(const char* path, PyObject* shown, Stat& st) {
    if (stat(path, &st) < 0) return raise_errno(errno, shown);
    return refuse_unless_regular(st, shown);
}

int open_regular(const char* path, PyObject* shown, Fd& fd, Stat& st) {
    fd.reset(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return raise_errno(errno, shown);
    if (fstat(fd.get(), &st) < 0) return raise_errno(errno, shown);
    if (refuse_unless_regular(st, shown) < 0) return -1;
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
        return raise_errno(errno, shown);
    }
    return 0;
}

int probe_writable(const char* path, PyObject* shown) {
    Fd fd(open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd.valid() ? 0 : raise_errno(errno, shown);
}

int same_version(const char* path, const Stat& seen) {
    Stat now;
    if (stat(path, &now) < 0) {
        if (errno == ENOENT) return 0;
        return raise_errno(errno, std::string(path));
    }
#ifdef __APPLE__
    bool times = same_time(now.st_mtimespec, seen.st_mtimespec) &&
                 same_time(now.st_ctimespec, seen.st_ctimespec);
#else
    bool times = same_time(now.st_mtim, seen.st_mtim) && same_time(now.st_ctim, seen.st_ctim);
#endif
    return now.st_dev == seen.st_dev && now.st_ino == seen.st_ino && now.st_size == seen.st_size &&
           times;
}

namespace {

// Takes flock's exclusive lock on fd, waiting a bounded time (interruptible)
// for another rewrite to give it up. 1 taken, 0 where the file system has
// no such lock, -1 with an error set.
int flock_waiting(int fd, PyObject* shown, const std::string& locked) {
    double deadline = now_seconds() + kLockWaitSeconds;
    long pause = 1000000;  // 1 ms, doubling up to 32 ms
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        int err = errno;
        if (err == EBADF || err == EINVAL || err == ENOLCK || err == EOPNOTSUPP) return 0;
        if (err != EWOULDBLOCK && err != EINTR) return raise_errno(err, locked);
        if (now_seconds() > deadline) {
            PyErr_Format(PyExc_TimeoutError,
                         "another rewrite of %R held its lock for over %d seconds; the file "
                         "was left alone",
                         shown, static_cast<int>(kLockWaitSeconds));
            return -1;
        }
        sleep_released(pause);
        if (pause < 32000000) pause *= 2;
        if (PyErr_CheckSignals() < 0) return -1;
    }
}

}  // namespace

// flock rather than fcntl record locks: it binds per open of the folder, so
// two threads of one process exclude each other too, and closing some other
// descriptor of the folder does not drop it. The folder rather than the page:
// the page's inode changes with every replace, the folder's never does, and
// no lock file is left in the host's folder.
int lock_folder(const std::string& folder, PyObject* shown, FolderLock& lock) {
    lock.folder.reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock.folder.valid()) return errno == EACCES ? 0 : raise_errno(errno, folder);
    const int taken = flock_waiting(lock.folder.get(), shown, folder);
    if (taken < 0) return -1;
    lock.held = taken == 1;
    return 0;
}

// The page's own lock, on the descriptor it is read through: every rewrite
// takes it, also where the folder cannot be opened (a folder the writer may
// write to but not read) or two writers differ in which folders they may
// read. Taken on a version that a rewrite then replaced, it no longer
// names the page: the new version is opened and locked instead.
int lock_page(const Fd& page, const char* path, PyObject* shown, bool folder_held, Stat& st) {
    const int taken = flock_waiting(page.get(), shown, std::string(path));
    if (taken < 0) return -1;
    if (taken == 0 && !folder_held) {
        PyErr_Format(PyExc_OSError,
                     "neither %R nor its folder can be locked here, so a rewrite could lose "
                     "another's edit; the file was left alone",
                     shown);
        return -1;
    }
    Stat now;
    if (fstat(page.get(), &st) < 0) return raise_errno(errno, shown);
    if (stat(path, &now) < 0) return errno == ENOENT ? 0 : raise_errno(errno, shown);
    return now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

int sync_folder(const FolderLock& lock, const std::string& folder) {
    Fd own;
    int fd = lock.folder.get();
    if (fd < 0) {
        own.reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!own.valid()) return 0;  // a folder we may not read: nothing to sync through
        fd = own.get();
    }
    if (fsync(fd) == 0) return 0;
    // Some file systems take no sync of a folder; the replace itself is done.
    if (errno == EINVAL || errno == EROFS || errno == EOPNOTSUPP || errno == EBADF) return 0;
    return raise_errno(errno, folder);
}

int keep_owner(int fd, const Stat& original) {
    Stat now;
    if (fstat(fd, &now) < 0) return raise_plain_errno();
    if (now.st_uid == original.st_uid && now.st_gid == original.st_gid) return 0;
    if (fchown(fd, original.st_uid, original.st_gid) == 0) return 0;
    // Not allowed to give the file away: keep at least the group, which an
    // owner may set to any group of its own.
    if (errno == EPERM && now.st_gid != original.st_gid &&
        fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0) {
        return 0;
    }
    if (errno == EPERM || errno == EINVAL) return 0;  // the process may not; keep its own
    return raise_plain_errno();
}

int kept_mode(int fd, const Stat& original) {
    Stat now;
    if (fstat(fd, &now) < 0) return raise_plain_errno();
    const int mode = original.st_mode & 07777;
    if (now.st_uid == original.st_uid && now.st_gid == original.st_gid) return mode;
    return mode & ~(S_ISUID | S_ISGID);
}

}  // namespace inst::fs

#endif  // !_WIN32
