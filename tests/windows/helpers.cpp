/*
 * Rewrites a file under its folder's mutex by way of a temporary file, and lets child processes
 * run that rewrite so that writers compete. start_child launches this same program with a mode
 * word, child_main carries the mode out there, and wait_child brings back the exit code.
 */
#include "helpers.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "installer/fs/fs.h"
#include "installer/fs/mutex_windows.h"
#include "check.h"

namespace wt {

namespace {

namespace win = inst::win;

int fail_with(win::Failure& f, const win::Failure& why) {
    f = why;
    return -1;
}

int read_all(int fd, std::string& out) {
    char buf[4096];
    int n;
    while ((n = _read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return n;
}

// append_tagged takes its tag and number from these globals, since `edit` is a plain function
// pointer with no room for context.
std::string g_tag;
int g_serial = 0;

std::string append_tagged(const std::string& old) {
    return old + g_tag + " " + std::to_string(g_serial) + "\r\n";
}

}  // namespace

// Gives 1 when the page was replaced, 0 when it changed since it was read, and -1 with `f` filled
// on failure.
int rewrite(const std::string& page, std::string (*edit)(const std::string&), win::Failure& f,
            const Steps& steps) {
    win::Version st, seen;
    std::string target;
    if (win::stat_regular(page, st, f) < 0 || win::final_path(page, target, f) < 0) return -1;
    size_t slash = target.find_last_of("\\/");
    std::string folder = target.substr(0, slash), base = target.substr(slash + 1);
    win::FolderMutex mutex;
    if (mutex.open(folder, f) < 0) return -1;
    int got = mutex.wait(10000, f);
    // A timeout becomes -1, as 0 is the answer for a page changed meanwhile.
    if (got <= 0) return got < 0 ? -1 : fail_with(f, win::Failure{ETIMEDOUT, 0, false});
    // Done only with the mutex held: before that, a temporary file might belong to a writer still
    // at work.
    win::remove_matching(folder, base, inst::fs::is_temp_name);

    int in = -1;
    if (win::open_regular(target, in, seen, f) < 0) {
        if (in >= 0) _close(in);
        return -1;
    }
    std::string old;
    int n = read_all(in, old);
    _close(in);
    if (n < 0) return fail_with(f, win::Failure{EIO, 0, false});
    std::string text = edit(old);
    if (win::probe_writable(target, f) < 0) return -1;

    std::string temp = inst::fs::temp_path(folder, base);
    int out = -1;
    if (win::create_exclusive(temp, out, f) < 0) return -1;
    // Flushed as well as written, so that the new content is on disk before the page's name moves
    // to it.
    bool written = _write(out, text.data(), static_cast<unsigned>(text.size())) ==
                       static_cast<int>(text.size()) &&
                   _commit(out) == 0;
    if (!written) {
        win::discard_file(out, temp);
        return fail_with(f, win::Failure{EIO, 0, false});
    }
    if (win::keep_attributes(temp, seen, f) < 0) {
        win::discard_file(out, temp);
        return -1;
    }
    // From here the handle is closed, so later failures remove the file by name instead of
    // discarding an open one.
    _close(out);
    if (steps.meanwhile) steps.meanwhile(target);
    // Catches a change by a program that does not take the mutex: its version stays and the
    // temporary file goes.
    int same = win::same_version(target, seen, f);
    if (same <= 0) {
        win::remove_file(temp);
        return same;
    }
    if (win::replace_file(temp, target, 2000, f) < 0) {
        win::remove_file(temp);
        return -1;
    }
    return 1;
}

int child_main(int, char**) {
    int argc = 0;
    // Read anew as wide text, as the narrow arguments pass through the code page and can lose
    // characters.
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(win::narrow(wargv[i]));
    LocalFree(wargv);
    if (args.size() == 5 && args[1] == "--insert") {
        g_tag = args[4];
        int count = std::atoi(args[3].c_str()), failed = 0;
        // The global is the loop counter itself: tag A and count 2 append "A 0" and "A 1".
        for (g_serial = 0; g_serial < count; ++g_serial) {
            win::Failure f;
            int done = rewrite(args[2], append_tagged, f);
            if (done != 1) {
                ++failed;
                std::printf("    %s %d: %s (errno %d, Windows error %lu)\n", g_tag.c_str(),
                            g_serial, done == 0 ? "changed meanwhile" : "failed", f.err,
                            f.winerror);
            }
        }
        return failed;
    }
    if (args.size() == 3 && args[1] == "--hold") {
        win::FolderMutex mutex;
        win::Failure f;
        if (mutex.open(args[2], f) < 0 || mutex.wait(10000, f) != 1) return 2;
        ExitProcess(0);  // ends holding it: the system marks it abandoned
    }
    return 3;
}

void* start_child(const std::vector<std::string>& args) {
    std::wstring line = L"\"" + self_path() + L"\"";
    for (const std::string& a : args) line += L" \"" + wide(a) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Closes the handle, so a child is waited for once. 1000 stands for a child that did not start;
// one still running after 60 seconds gives STILL_ACTIVE, 259.
unsigned long wait_child(void* process) {
    if (!process) return 1000;
    WaitForSingleObject(process, 60000);
    DWORD code = 1001;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

}  // namespace wt
