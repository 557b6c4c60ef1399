// The installer's Windows file steps: the replace of an existing page, the
// page kept on every failure, the temporary names, refused pages, a page
// changed during the rewrite, non-ASCII paths, binary CR LF.
#include <errno.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "installer/fs/fs.h"
#include "check.h"
#include "helpers.h"

namespace win = inst::win;
using wt::wide;

namespace {

std::string add_line(const std::string& old) { return old + "C\r\n"; }

bool only(const std::string& folder, const std::string& name) {
    std::vector<std::string> names = wt::entries(folder);
    return names.size() == 1 && names[0] == name;
}

void replace_by_other_file(const std::string& target) {
    std::string other = target + ".other";
    wt::write_bytes(other, wt::read_bytes(target));  // same size, same bytes
    MoveFileExW(wide(other).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void write_in_place(const std::string& target) {
    Sleep(30);  // past the file system's clock tick
    std::string bytes = wt::read_bytes(target);
    bytes[0] = 'Z';
    wt::write_bytes(target, bytes);  // same size, same file
}

void remove_page(const std::string& target) { DeleteFileW(wide(target).c_str()); }

}  // namespace

WT_CASE(replaces_an_existing_page_and_leaves_nothing_else) {
    std::string dir = wt::scratch("replace");
    std::string page = dir + "\\index.html";
    wt::write_bytes(page, "A\r\nB\r\n");
    win::Version before, after;
    win::Failure f;
    int fd = -1;
    WT_EQ(win::open_regular(page, fd, before, f), 0);
    _close(fd);
    WT_EQ(wt::rewrite(page, add_line, f), 1);
    WT_EQ(wt::read_bytes(page), std::string("A\r\nB\r\nC\r\n"));
    WT_EXPECT(only(dir, "index.html"));
    WT_EQ(win::open_regular(page, fd, after, f), 0);
    _close(fd);
    WT_EXPECT(after.index != before.index);  // a new file took the page's place
}

// Each of these makes the rewrite fail or stand back; the page stays byte
// for byte as it was (or as the other writer made it) and no temporary
// file is left.
WT_CASE(a_changed_page_is_detected_and_kept_as_the_other_writer_made_it) {
    struct Row {
        const char* what;
        void (*meanwhile)(const std::string&);
    } rows[] = {{"replaced by a file of the same size", replace_by_other_file},
                {"written in place, same size", write_in_place},
                {"removed", remove_page}};
    for (const Row& row : rows) {
        std::string dir = wt::scratch("changed");
        std::string page = dir + "\\index.html";
        wt::write_bytes(page, "A\r\nB\r\n");
        wt::Steps steps;
        steps.meanwhile = row.meanwhile;
        win::Failure f;
        int done = wt::rewrite(page, add_line, f, steps);
        if (done != 0) wt::fail(__FILE__, __LINE__, std::string("not detected: ") + row.what);
        std::string expected = row.meanwhile == remove_page      ? "<missing>"
                               : row.meanwhile == write_in_place ? "Z\r\nB\r\n"
                                                                 : "A\r\nB\r\n";
        WT_EQ(wt::read_bytes(page), expected);
        WT_EQ(wt::entries(dir).size(), static_cast<size_t>(row.meanwhile == remove_page ? 0 : 1));
    }
}

WT_CASE(an_unchanged_page_is_the_same_version) {
    std::string dir = wt::scratch("same");
    std::string page = dir + "\\index.html";
    wt::write_bytes(page, "A\r\n");
    win::Version seen;
    win::Failure f;
    int fd = -1;
    WT_EQ(win::open_regular(page, fd, seen, f), 0);
    _close(fd);
    WT_EQ(win::same_version(page, seen, f), 1);
    WT_EXPECT(seen.index != 0 && seen.written != 0);
}

// The page gone with its folder (another program removed the host's
// bundle): changed, so the rewrite writes nothing, rather than a failure.
WT_CASE(a_page_whose_folder_is_gone_is_changed) {
    std::string dir = wt::scratch("folder_gone");
    std::string page = dir + "\\index.html";
    wt::write_bytes(page, "A\r\n");
    win::Version seen;
    win::Failure f;
    int fd = -1;
    WT_EQ(win::open_regular(page, fd, seen, f), 0);
    _close(fd);
    WT_EXPECT(DeleteFileW(wide(page).c_str()) && RemoveDirectoryW(wide(dir).c_str()));
    WT_EQ(win::same_version(page, seen, f), 0);
}

WT_CASE(read_only_folders_and_devices_are_refused_before_any_write) {
    std::string dir = wt::scratch("refused");
    std::string page = dir + "\\index.html";
    wt::write_bytes(page, "A\r\n");
    SetFileAttributesW(wide(page).c_str(), FILE_ATTRIBUTE_READONLY);
    win::Failure f;
    WT_EQ(wt::rewrite(page, add_line, f), -1);
    WT_EQ(f.err, EACCES);
    WT_EQ(wt::read_bytes(page), std::string("A\r\n"));
    WT_EXPECT(only(dir, "index.html"));
    SetFileAttributesW(wide(page).c_str(), FILE_ATTRIBUTE_NORMAL);

    win::Version v;
    WT_EQ(win::stat_regular(dir, v, f), -1);
    WT_EQ(f.err, EISDIR);
    int fd = -1;
    WT_EQ(win::open_regular(dir, fd, v, f), -1);
    if (fd >= 0) _close(fd);
    fd = -1;
    WT_EQ(win::open_regular("NUL", fd, v, f), -1);  // a device: never read
    WT_EXPECT(f.device);
    if (fd >= 0) _close(fd);
    WT_EQ(wt::rewrite(dir + "\\missing.html", add_line, f), -1);
    WT_EQ(f.err, ENOENT);
}

WT_CASE(temporary_names_are_hidden_fresh_and_never_reused) {
    std::string dir = wt::scratch("temps");
    std::string a = inst::fs::temp_path(dir, "index.html");
    std::string b = inst::fs::temp_path(dir, "index.html");
    WT_EXPECT(a != b);
    std::string name = a.substr(a.find_last_of("\\/") + 1);
    WT_EQ(name.size(), std::string(".index.html.").size() + 12 + 4);
    WT_EXPECT(inst::fs::is_temp_name(name.c_str(), "index.html"));
    WT_EXPECT(!inst::fs::is_temp_name(name.c_str(), "scripts.js"));
    // Exclusive creation: an existing file of that name is never touched.
    wt::write_bytes(a, "someone's");
    win::Failure f;
    int fd = -1;
    WT_EQ(win::create_exclusive(a, fd, f), -1);
    WT_EQ(f.err, EEXIST);
    WT_EQ(wt::read_bytes(a), std::string("someone's"));
    // A long non-ASCII page name is cut at a character boundary: the name
    // stays valid UTF-8 and the file can be made.
    std::string base;
    for (int i = 0; i < 60; ++i) base += "\xc3\xa9";  // 60 x U+00E9, 120 bytes
    std::string long_name = inst::fs::temp_path(dir, base);
    WT_EQ(win::create_exclusive(long_name, fd, f), 0);
    if (fd >= 0) _close(fd);
    WT_EXPECT(wt::exists(long_name));
}

WT_CASE(leftovers_of_killed_rewrites_are_swept_under_the_mutex) {
    std::string dir = wt::scratch("sweep");
    std::string page = dir + "\\index.html";
    wt::write_bytes(page, "A\r\n");
    std::string leftover = inst::fs::temp_path(dir, "index.html");
    std::string other_page = inst::fs::temp_path(dir, "scripts.js");
    wt::write_bytes(leftover, "half");
    wt::write_bytes(other_page, "half");
    wt::write_bytes(dir + "\\.index.html.notatemp.tmp", "kept");
    win::Failure f;
    WT_EQ(wt::rewrite(page, add_line, f), 1);
    WT_EXPECT(!wt::exists(leftover));
    WT_EXPECT(wt::exists(other_page));
    WT_EXPECT(wt::exists(dir + "\\.index.html.notatemp.tmp"));
}

WT_CASE(non_ascii_paths_go_through_the_wide_calls) {
    // "Répertoire ✓ 日本" and "índex.html", as UTF-8.
    std::string dir = wt::scratch("R\xc3\xa9pertoire \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac");
    std::string page = dir + "\\\xc3\xadndex.html";
    wt::write_bytes(page, "A\r\n");
    win::Failure f;
    WT_EQ(wt::rewrite(page, add_line, f), 1);
    WT_EQ(wt::read_bytes(page), std::string("A\r\nC\r\n"));
    std::wstring expected = wide(dir) + L"\\\u00edndex.html";
    WT_EXPECT(GetFileAttributesW(expected.c_str()) != INVALID_FILE_ATTRIBUTES);
    std::string final;
    WT_EQ(win::final_path(page, final, f), 0);
    WT_EQ(final.substr(final.size() - 11), std::string("\xc3\xadndex.html"));
    // Not UTF-8 (a lone continuation byte): refused, no other file named.
    win::Version v;
    WT_EQ(win::stat_regular(dir + "\\\x80.html", v, f), -1);
    WT_EQ(f.err, EILSEQ);
}

WT_CASE(descriptors_are_binary_so_cr_lf_and_ctrl_z_pass_unchanged) {
    // The interpreter's text layer writes "\r\n" itself; a text-mode
    // descriptor would make it "\r\r\n" and stop reading at Ctrl-Z.
    std::string dir = wt::scratch("crlf");
    std::string temp = inst::fs::temp_path(dir, "index.html");
    win::Failure f;
    int fd = -1;
    WT_EQ(win::create_exclusive(temp, fd, f), 0);
    std::string bytes =
        "a\r\nb\n\x1a"
        "c\r\n";
    WT_EQ(_write(fd, bytes.data(), static_cast<unsigned>(bytes.size())),
          static_cast<int>(bytes.size()));
    _close(fd);
    WT_EQ(wt::read_bytes(temp), bytes);
    win::Version v;
    WT_EQ(win::open_regular(temp, fd, v, f), 0);
    char buf[64];
    int n = _read(fd, buf, sizeof buf);
    _close(fd);
    WT_EQ(std::string(buf, static_cast<size_t>(n > 0 ? n : 0)), bytes);
}

namespace {

DWORD WINAPI close_later(void* handle) {
    Sleep(200);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

DWORD WINAPI close_much_later(void* handle) {
    Sleep(1500);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

// How _wstat64 or a rewrite resolving the page has it open for a moment.
HANDLE look_at(const std::string& path) {
    return CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

WT_CASE(a_page_open_elsewhere_is_replaced_once_let_go_and_kept_past_the_patience) {
    std::string dir = wt::scratch("in_use");
    std::string page = dir + "\\index.html", temp = dir + "\\new";
    wt::write_bytes(page, "old");
    wt::write_bytes(temp, "new");
    HANDLE t = CreateThread(nullptr, 0, close_later, look_at(page), 0, nullptr);
    win::Failure f;
    WT_EQ(win::replace_file(temp, page, 2000, f), 0);
    WT_EQ(wt::read_bytes(page), std::string("new"));
    WaitForSingleObject(t, 5000);
    CloseHandle(t);

    // Held for most of the patience, as a scanner may: still replaced.
    wt::write_bytes(temp, "newest");
    t = CreateThread(nullptr, 0, close_much_later, look_at(page), 0, nullptr);
    WT_EQ(win::replace_file(temp, page, 2000, f), 0);
    WT_EQ(wt::read_bytes(page), std::string("newest"));
    WaitForSingleObject(t, 5000);
    CloseHandle(t);

    wt::write_bytes(temp, "newer");
    HANDLE held = look_at(page);
    WT_EQ(win::replace_file(temp, page, 100, f), -1);
    WT_EQ(f.winerror, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    WT_EQ(wt::read_bytes(page), std::string("newest"));
    WT_EQ(wt::read_bytes(temp), std::string("newer"));
    CloseHandle(held);
}
