// The Windows faults a failed or finished rewrite must not show: an error
// without its cause, a temporary file left behind, the page's attributes
// lost or a hidden one gained, a temporary path in two forms.
#include <errno.h>
#include <io.h>
#include <windows.h>

#include "installer/fs/fs.h"
#include "check.h"
#include "helpers.h"

namespace win = inst::win;

namespace {

std::wstring w(const std::string& s) {
    std::wstring out;
    win::Failure f;
    win::wide(s, out, f);
    return out;
}

bool has_cause(const win::Failure& f) { return f.err != 0 || f.winerror != 0 || f.device; }

DWORD attributes(const std::string& path) { return GetFileAttributesW(w(path).c_str()); }

std::string add_line(const std::string& old) { return old + "C\r\n"; }

}  // namespace

// Removed while open (another rewrite sweeping it, a failure path) or
// closed first: either way nothing is left once it is closed.
WT_CASE(a_temporary_file_goes_open_or_closed) {
    for (bool closed_first : {false, true}) {
        std::string dir = wt::scratch("discard");
        std::string temp = inst::fs::temp_path(dir, "index.html");
        int fd = -1;
        win::Failure f;
        WT_EQ(win::create_exclusive(temp, fd, f), 0);
        WT_EQ(_write(fd, "x", 1), 1);
        if (closed_first) {
            win::discard_file(fd, temp);
        } else {
            win::remove_file(temp);  // delete sharing lets it go while open
            _close(fd);
        }
        WT_EXPECT(wt::entries(dir).empty());
    }
}

// Past MAX_PATH some calls fail without setting errno: every failure of a
// step still names its cause.
WT_CASE(a_path_over_max_path_fails_with_its_cause) {
    std::string dir = wt::scratch("long");
    std::string existing = dir + "\\" + std::string(250, 'p') + ".html";
    std::string missing = dir + "\\" + std::string(250, 'm') + ".html";
    int fd = -1;
    win::Failure f;
    WT_EQ(win::create_exclusive(existing, fd, f), 0);
    _close(fd);
    for (const std::string& page : {existing, missing}) {
        win::Version v;
        std::string out;
        int rc[] = {win::stat_regular(page, v, f = win::Failure()) < 0 && !has_cause(f),
                    win::final_path(page, out, f = win::Failure()) < 0 && !has_cause(f),
                    win::probe_writable(page, f = win::Failure()) < 0 && !has_cause(f),
                    win::same_version(page, v, f = win::Failure()) < 0 && !has_cause(f)};
        for (int without_cause : rc) WT_EQ(without_cause, 0);
        fd = -1;
        int opened = win::open_regular(page, fd, v, f = win::Failure());
        if (fd >= 0) _close(fd);
        WT_EXPECT(opened == 0 || has_cause(f));
    }
}

// The page's own attributes, whatever they are, are the new version's;
// hidden only when the page was (under Wine the dot-named temporary file
// reads as hidden, and that must not travel with it).
WT_CASE(a_rewrite_keeps_the_page_attributes_and_adds_no_hidden) {
    const DWORD rows[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
                          FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE};
    for (DWORD kept : rows) {
        std::string dir = wt::scratch("attributes");
        std::string page = dir + "\\index.html";
        wt::write_bytes(page, "A\r\n");
        WT_EXPECT(SetFileAttributesW(w(page).c_str(), kept));
        WT_EQ(attributes(page), kept);
        win::Failure f;
        WT_EQ(wt::rewrite(page, add_line, f), 1);
        WT_EQ(wt::read_bytes(page), std::string("A\r\nC\r\n"));
        WT_EQ(attributes(page), kept);
        std::vector<std::string> names = wt::entries(dir);
        WT_EXPECT(names.size() == 1 && names[0] == "index.html");
    }
}

// The temporary path as a Windows path: what a message names has one form.
WT_CASE(a_temporary_path_has_the_folder_separator_only) {
    for (const char* folder : {"C:\\site", "C:\\", "\\\\server\\share\\site"}) {
        std::string temp = inst::fs::temp_path(folder, "index.html");
        WT_EQ(temp.find('/'), std::string::npos);
        WT_EQ(temp.rfind("\\.index.html.", std::string::npos) != std::string::npos, true);
    }
}
