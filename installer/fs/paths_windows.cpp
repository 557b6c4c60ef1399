// Paths on Windows: UTF-8 to the wide form the system's calls take, with the
// "\\?\" form for a path past the classic length limit, and the failures
// every Windows file step reports.
#ifdef _WIN32

#include <errno.h>
#include <windows.h>

#include "files_windows.h"

namespace inst::win {

namespace {

// From this length on (in UTF-16 units) a full path is given the "\\?\"
// form: MAX_PATH less the 12 units a folder keeps for a short name, the
// lowest limit among the calls a rewrite makes (CreateFileW, MoveFileExW,
// FindFirstFileW, a folder's own).
constexpr size_t kClassicLimit = MAX_PATH - 12;
// Full-path lengths only grow between two calls when the current folder
// changes meanwhile: a few tries are plenty.
constexpr int kFullPathAttempts = 4;

bool starts_with(const std::wstring& s, const wchar_t* prefix) {
    return s.compare(0, wcslen(prefix), prefix) == 0;
}

// A path already in a form that the system takes as it is.
bool device_form(const std::wstring& p) {
    return starts_with(p, L"\\\\?\\") || starts_with(p, L"\\\\.\\") || starts_with(p, L"\\??\\");
}

}  // namespace

int system_failure(Failure& f, unsigned long code) {
    f = Failure();
    f.winerror = code;
    return -1;
}

int crt_failure(Failure& f, int err) {
    f = Failure();
    if (err == 0) {
        DWORD code = GetLastError();
        if (code != 0) return system_failure(f, code);
        err = ENAMETOOLONG;
    }
    f.err = err;
    return -1;
}

int wide(const std::string& s, std::wstring& out, Failure& f) {
    out.clear();
    if (s.empty()) return 0;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                nullptr, 0);
    if (n <= 0) return crt_failure(f, EILSEQ);
    out.assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                        out.data(), n);
    return 0;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

int full_path(const std::wstring& path, std::wstring& out, Failure& f) {
    out.assign(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < kFullPathAttempts; ++attempt) {
        SetLastError(0);
        DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
        if (n == 0) return crt_failure(f, 0);
        if (n < out.size()) {
            out.resize(n);
            return 0;
        }
        out.assign(n, L'\0');  // too small: n counts the terminator
    }
    return crt_failure(f, ENAMETOOLONG);
}

int system_path(const std::string& path, std::wstring& out, Failure& f) {
    if (wide(path, out, f) < 0) return -1;
    if (device_form(out)) return 0;
    std::wstring full;
    Failure ignored;  // a path without a full form is the system's to refuse
    if (full_path(out, full, ignored) < 0 || full.size() < kClassicLimit) return 0;
    if (device_form(full)) return 0;  // a device name such as NUL: as given
    if (starts_with(full, L"\\\\")) {
        out = L"\\\\?\\UNC\\" + full.substr(2);
    } else if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        out = L"\\\\?\\" + full;
    }
    return 0;
}

}  // namespace inst::win

#endif  // _WIN32
