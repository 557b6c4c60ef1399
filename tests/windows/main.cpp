// The native Windows tests of the installer's file steps and the settings
// hand-off's look at its file, run under Wine by `make check`. No
// interpreter: these steps need none. Started with --insert or --hold, the
// program is the other process of a concurrency case.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "check.h"
#include "helpers.h"

namespace wt {

namespace {

// A function-local static is built at the first call, so a Register constructed during static
// initialization in another source file finds a live vector, whichever file is initialized first.
std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

// Counts for the running case alone: main zeroes it before each run, fail() raises it, and any
// value above zero marks the case FAIL.
int failures_of_case = 0;

}  // namespace

std::wstring wide(const std::string& utf8) {
    std::wstring out;
    inst::win::Failure f;
    if (inst::win::wide(utf8, out, f) < 0) std::abort();
    return out;
}

// Keeps the name pointer, not a copy of the text, so the string must outlive main's loop; a
// literal does.
Register::Register(const char* name, void (*run)()) { cases().push_back({name, run}); }

// Records and prints, then returns, so a case carries on after a failed check and can report
// several.
void fail(const char* file, int line, const std::string& what) {
    ++failures_of_case;
    const char* base = std::strrchr(file, '/');
    std::printf("    %s:%d: %s\n", base ? base + 1 : file, line, what.c_str());
}

std::string scratch(const std::string& name) {
    static int serial = 0;
    const char* root = std::getenv("QUADRILL_WINDOWS_SCRATCH");
    for (;;) {
        std::string path =
            std::string(root ? root : ".") + "\\" + name + "." + std::to_string(++serial);
        if (CreateDirectoryW(wide(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
    }
}

std::string read_bytes(const std::string& path) {
    std::string out;
    int fd = -1;
    if (_wsopen_s(&fd, wide(path).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) != 0)
        return "<missing>";
    char buf[4096];
    for (int n; (n = _read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    _close(fd);
    return out;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    int fd = -1;
    if (_wsopen_s(&fd, wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
        std::abort();
    }
    if (_write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) !=
        static_cast<int>(bytes.size())) {
        std::abort();
    }
    _close(fd);
}

bool exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((wide(folder) + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(inst::win::narrow(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

std::wstring self_path() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
    return std::wstring(buf, n);
}

}  // namespace wt

int main(int argc, char** argv) {
    // Must come before the loop: a child process plays its one part and never runs the cases
    // itself.
    if (argc > 1 && argv[1][0] == '-') return wt::child_main(argc, argv);
    int passed = 0, failed = 0;
    // QUADRILL_WINDOWS_CASES=text runs only the cases whose names hold it.
    const char* only = std::getenv("QUADRILL_WINDOWS_CASES");
    for (const wt::Case& c : wt::cases()) {
        if (only && !std::strstr(c.name, only)) continue;
        wt::failures_of_case = 0;
        c.run();
        std::printf("%s %s\n", wt::failures_of_case ? "FAIL" : "ok  ", c.name);
        (wt::failures_of_case ? failed : passed) += 1;
    }
    // Cases the filter skipped are in neither count.
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
