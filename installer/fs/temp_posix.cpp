// The temporary file of a rewrite on POSIX systems. Where the system offers
// files without a name (O_TMPFILE), the new version has none until it is
// complete, so a rewrite killed while writing leaves nothing behind. Else,
// and for the moment between naming it and the replace, it has a hidden name
// of a fixed shape that a later rewrite of the same page recognises: by
// listing the folder, or, where the folder cannot be listed, by the name
// itself, which is the locked page version's (fs.h, version_token).
#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "fs.h"

namespace inst::fs {

namespace {

constexpr int kNameAttempts = 100;

// linkat of an unnamed file: directly where the process may, else through
// its /proc entry (the way open(2) documents for unprivileged processes).
int link_unnamed(int fd, const std::string& path) {
#ifdef AT_EMPTY_PATH
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return -1;
#endif
    char proc[48];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

void Temp::discard() {
    if (!path.empty()) unlink(path.c_str());
    path.clear();
    fd.reset();
}

int create_temp(const std::string& folder, const std::string& base, bool unnamed, Temp& t) {
    t.discard();
#ifdef O_TMPFILE
    if (unnamed) {
        t.fd.reset(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (t.fd.valid()) return 0;
        // An older kernel or a file system without unnamed files: use a name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return raise_errno(errno, folder);
        }
    }
#endif
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = temp_path(folder, base, t.token);
        // Exclusive creation: never touch a file that someone else made.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            t.fd.reset(fd);
            t.path = path;
            return 0;
        }
        if (errno != EEXIST) return raise_errno(errno, path);
    }
    return raise_errno(EEXIST, folder);
}

Naming name_temp(Temp& t, const std::string& folder, const std::string& base) {
    if (!t.path.empty()) return Naming::named;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = temp_path(folder, base, t.token);
        if (link_unnamed(t.fd.get(), path) == 0) {
            t.path = path;
            return Naming::named;
        }
        if (errno == EEXIST) continue;
        // No /proc and no privilege to link by descriptor.
        if (errno == ENOENT || errno == EPERM || errno == EACCES || errno == EOPNOTSUPP) {
            return Naming::unsupported;
        }
        raise_errno(errno, path);
        return Naming::error;
    }
    raise_errno(EEXIST, folder);
    return Naming::error;
}

void remove_stale_temps(const FolderLock& lock, const std::string& base) {
    if (!lock.held) return;
    // A descriptor of its own: the scan must not move or close the lock's.
    int fd = openat(lock.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (!is_temp_name(entry->d_name, base)) continue;
        Stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            unlinkat(dirfd(dir), entry->d_name, 0);  // best effort: a leftover stays
        }
    }
    closedir(dir);
}

void remove_version_temp(const std::string& folder, const std::string& base,
                         const std::string& token) {
    const std::string path = temp_path(folder, base, token);
    Stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

}  // namespace inst::fs

#endif  // !_WIN32
