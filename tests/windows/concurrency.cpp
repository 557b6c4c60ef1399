// Rewrites take turns through the folder's named mutex: across processes
// (none of two writers' changes is lost), whatever the folder's spelling,
// and after a holder that died.
#include <windows.h>

#include <algorithm>

#include "installer/fs/mutex_windows.h"
#include "check.h"
#include "helpers.h"

namespace win = inst::win;

namespace {

constexpr int kInserts = 40;

// Resumes past each match, so matches do not overlap; line must not be empty, or the search would
// stay in place.
int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
}

DWORD WINAPI hold_briefly(void* arg) {
    auto* folder = static_cast<std::string*>(arg);
    win::FolderMutex m;
    win::Failure f;
    if (m.open(*folder, f) == 0 && m.wait(5000, f) == 1) Sleep(300);
    return 0;
}

}  // namespace

WT_CASE(two_processes_inserting_at_once_keep_every_line) {
    std::string dir = wt::scratch("together");
    std::string page = dir + "\\index.html";
    wt::write_bytes(page, "start\r\n");
    void* a = wt::start_child({"--insert", page, std::to_string(kInserts), "A"});
    void* b = wt::start_child({"--insert", page, std::to_string(kInserts), "B"});
    WT_EQ(wt::wait_child(a), 0ul);
    WT_EQ(wt::wait_child(b), 0ul);
    std::string text = wt::read_bytes(page);
    WT_EQ(count_lines(text, "\r\n"), 1 + 2 * kInserts);
    int lost = 0;
    for (int i = 0; i < kInserts; ++i) {
        for (const char* tag : {"A ", "B "}) {
            lost += count_lines(text, "\n" + std::string(tag) + std::to_string(i) + "\r\n") != 1;
        }
    }
    if (lost)
        wt::fail(__FILE__, __LINE__, std::to_string(lost) + " of the 80 lines lost or doubled");
    WT_EQ(wt::entries(dir).size(), static_cast<size_t>(1));
}

WT_CASE(one_folder_spelt_two_ways_is_one_mutex) {
    WT_EQ(win::FolderMutex::name_for(L"C:\\Host\\Bundle"),
          win::FolderMutex::name_for(L"c:/host/BUNDLE/"));
    WT_EXPECT(win::FolderMutex::name_for(L"C:\\Host\\Bundle") !=
              win::FolderMutex::name_for(L"C:\\Host\\Bundle2"));
    std::wstring name = win::FolderMutex::name_for(L"C:\\Host\\Bundle");
    // The prefix is 6 characters long; past it Windows allows no backslash in a mutex name.
    WT_EXPECT(name.rfind(L"Local\\", 0) == 0 && name.find(L'\\', 6) == std::wstring::npos);
}

WT_CASE(a_held_mutex_makes_the_next_rewrite_wait_a_bounded_time) {
    std::string folder = wt::scratch("held");
    HANDLE t = CreateThread(nullptr, 0, hold_briefly, &folder, 0, nullptr);
    Sleep(100);
    win::FolderMutex m;
    win::Failure f;
    WT_EQ(m.open(folder, f), 0);
    WT_EQ(m.wait(0, f), 0);     // another thread holds it
    WT_EQ(m.wait(5000, f), 1);  // and lets it go
    WT_EXPECT(m.held());
    m.release();
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
}

// Opened before the holder ends, the mutex outlives it and is abandoned:
// the next waiter takes it. Opened after, it is a fresh one.
WT_CASE(a_holder_that_died_leaves_the_mutex_to_the_next) {
    for (bool opened_first : {true, false}) {
        std::string folder = wt::scratch(opened_first ? "abandoned" : "abandoned_gone");
        win::FolderMutex m;
        win::Failure f;
        if (opened_first) WT_EQ(m.open(folder, f), 0);
        void* holder = wt::start_child({"--hold", folder});
        WT_EQ(wt::wait_child(holder), 0ul);
        if (!opened_first) WT_EQ(m.open(folder, f), 0);
        WT_EQ(m.wait(2000, f), 1);
        WT_EXPECT(m.held());
    }
}
