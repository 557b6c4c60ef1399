/* A preloaded stand-in for a few file-system calls of the installer's
 * rewrite, steered by the environment:
 *   FS_SHIM_LOG=PATH        each fsync (of a folder or a file, with its device
 *                           and inode) and each rename appended to PATH, one
 *                           line a call, in call order
 *   FS_SHIM_NO_FLOCK=KINDS  flock refused with ENOLCK on folders ("dir"),
 *                           regular files ("file") or both ("dir,file"), as
 *                           file systems without flock refuse it
 *   FS_SHIM_NO_TMPFILE=1    open with O_TMPFILE refused with EOPNOTSUPP, as
 *                           an older kernel or a file system without unnamed
 *                           files refuses it
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*open_fn)(const char *, int, ...);

static int real_open(const char *name, const char *path, int flags, mode_t mode) {
    open_fn next = (open_fn)dlsym(RTLD_NEXT, name);
    return next(path, flags, mode);
}

static void note(const char *what, int fd) {
    const char *log = getenv("FS_SHIM_LOG");
    if (!log) return;
    int saved = errno;
    char line[128];
    int n;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        n = snprintf(line, sizeof line, "%s %s %llu:%llu\n", what,
                     S_ISDIR(st.st_mode) ? "dir" : "file", (unsigned long long)st.st_dev,
                     (unsigned long long)st.st_ino);
    } else {
        n = snprintf(line, sizeof line, "%s\n", what);
    }
    int out = real_open("open", log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
        ssize_t written = write(out, line, (size_t)n);
        (void)written;  /* a line missing fails the test that reads the log */
        close(out);
    }
    errno = saved;
}

static int refused(int fd) {
    const char *kinds = getenv("FS_SHIM_NO_FLOCK");
    struct stat st;
    if (!kinds || fstat(fd, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return strstr(kinds, "dir") != NULL;
    return S_ISREG(st.st_mode) && strstr(kinds, "file") != NULL;
}

int flock(int fd, int operation) {
    if (refused(fd)) {
        errno = ENOLCK;
        return -1;
    }
    int (*next)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    return next(fd, operation);
}

int fsync(int fd) {
    note("fsync", fd);
    int (*next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return next(fd);
}

int rename(const char *from, const char *to) {
    note("rename", -1);
    int (*next)(const char *, const char *) =
        (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    return next(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to) {
    note("rename", -1);
    int (*next)(int, const char *, int, const char *) =
        (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    return next(from_dir, from, to_dir, to);
}

static int opened(const char *name, const char *path, int flags, va_list args) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(args, mode_t);
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("FS_SHIM_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real_open(name, path, flags, mode);
}

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = opened("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = opened("open64", path, flags, args);
    va_end(args);
    return fd;
}
