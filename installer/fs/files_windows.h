// The file steps of a rewrite on Windows, on the wide-character calls and
// without the interpreter: failure_windows.cpp turns their failures into the
// interpreter's errors, and the native Windows tests drive them directly.
//
// Paths are UTF-8 (the interpreter's file-system encoding on Windows), and
// reach every system call through system_path (paths_windows.cpp), so that
// a path longer than the classic limit works too; every function returns 0
// on success and -1 with `Failure` filled in.
#pragma once

#ifdef _WIN32

#include <sys/stat.h>

#include <string>

namespace inst::win {

// Why a step failed: a C runtime errno (the module shares the interpreter's
// C runtime, so it means the same there), or a Windows error code, or a
// file that is neither a regular file nor a folder.
struct Failure {
    int err = 0;
    unsigned long winerror = 0;
    bool device = false;
};

// Fills f with the Windows error `code`: -1.
int system_failure(Failure& f, unsigned long code);
// Fills f with the C runtime's `err`: -1. Some calls fail without setting
// errno (0 here): then the Windows error they left is the cause, and one
// that left none failed on a name too long.
int crt_failure(Failure& f, int err);

// UTF-8 to UTF-16 and back. A path that is not valid UTF-8 has no wide
// form: converting it fails (EILSEQ) rather than name another file.
int wide(const std::string& s, std::wstring& out, Failure& f);
std::string narrow(const std::wstring& w);

// The wide form of a path for the system's file calls. A path whose full
// form reaches the classic limit (MAX_PATH, less the 12 a folder keeps for
// a short name) is given as that full form (GetFullPathNameW: made absolute,
// "." and ".." resolved, "/" turned to "\\") in the "\\?\" form
// ("\\?\C:\...", "\\?\UNC\server\share\..."), which the limit does not
// apply to; any other path is passed as given, and so is one already in a
// device form ("\\?\", "\\.\").
int system_path(const std::string& path, std::wstring& out, Failure& f);
// GetFullPathNameW, of any length: the path made absolute, "." and ".."
// resolved, links not.
int full_path(const std::wstring& path, std::wstring& out, Failure& f);

// A file version: its status, and what _stat64 does not tell on Windows:
// the file's identity (volume and file number) and its last write to the
// 100 ns tick. _stat64's times are whole seconds, and its file number is 0.
struct Version : _stat64 {
    unsigned long volume = 0;
    unsigned long long index = 0;
    unsigned long long written = 0;
    unsigned long attributes = 0;  // FILE_ATTRIBUTE_*, of the opened file
};

// The file's full path with every link and short name resolved, so that a
// rewrite replaces the file rather than a link to it (where the system
// cannot tell, the full path as given).
int final_path(const std::string& path, std::string& out, Failure& f);

// _wstat64 that refuses anything but a regular file (a folder: EISDIR).
int stat_regular(const std::string& path, Version& v, Failure& f);

// Opens the file for reading (binary: no CR LF or Ctrl-Z translation) and
// refuses anything but a regular file; v is the opened file's version.
int open_regular(const std::string& path, int& fd, Version& v, Failure& f);

// Fails when the file cannot be written: read-only (EACCES), or the
// system's error when it cannot be opened for writing.
int probe_writable(const std::string& path, Failure& f);

// 1 when path still names the file version `seen` (same file, size and
// last write), 0 when it was changed, replaced or removed since, -1 on error.
int same_version(const std::string& path, const Version& seen, Failure& f);

// Puts temp in target's place in one step (MoveFileExW, as os.replace does).
// Windows refuses to replace a file that another process has open, even
// only to look at it (a rewrite about to take the folder's mutex, a virus
// scanner): that refusal is retried for up to `patience_ms`.
int replace_file(const std::string& temp, const std::string& target, unsigned long patience_ms,
                 Failure& f);

// Creates path exclusively for writing, binary, not inherited by children,
// shared for deleting (so that it can go while open). An existing path:
// EEXIST.
int create_exclusive(const std::string& path, int& fd, Failure& f);

// Gives the file at path the attributes of the page version `original`
// that a user or the system sets (read-only, hidden, system, archive, not
// indexed...), and no other: not the hidden that a dot-name reads as under
// Wine, which would travel with the file when it is renamed.
int keep_attributes(const std::string& path, const Version& original, Failure& f);

// Removes a file; best effort (a file in use stays).
void remove_file(const std::string& path);
// Closes fd (when >= 0), then removes path (when not empty): a file still
// open without delete sharing cannot be removed.
void discard_file(int fd, const std::string& path);

// Removes the folder's regular files whose names `matches` accepts for the
// page `base`; best effort (a file in use stays).
void remove_matching(const std::string& folder, const std::string& base,
                     bool (*matches)(const char* name, const std::string& base));

}  // namespace inst::win

#endif  // _WIN32
