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
using wt::wide;

namespace {

bool has_cause(const win::Failure& f) { return f.err != 0 || f.winerror != 0 || f.device; }

DWORD attributes(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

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

// Past MAX_PATH every step takes an existing page as it takes any other,
// and one that is missing fails with its cause (some of the C runtime's
// calls fail there without setting errno).
WT_CASE(a_path_over_max_path_is_taken_or_fails_with_its_cause) {
    std::string dir = wt::scratch("long");
    std::string existing = dir + "\\" + std::string(250, 'p') + ".html";
    std::string missing = dir + "\\" + std::string(250, 'm') + ".html";
    int fd = -1;
    win::Failure f;
    WT_EQ(win::create_exclusive(existing, fd, f), 0);
    _close(fd);
    for (const std::string& page : {existing, missing}) {
        bool there = page == existing;
        win::Version opened_version, v;
        std::string out;
        fd = -1;
        int opened = win::open_regular(page, fd, opened_version, f = win::Failure());
        if (fd >= 0) _close(fd);
        WT_EQ(opened, there ? 0 : -1);
        WT_EXPECT(there || has_cause(f));
        int rc[] = {win::stat_regular(page, v, f = win::Failure()), has_cause(f),
                    win::final_path(page, out, f = win::Failure()), has_cause(f),
                    win::probe_writable(page, f = win::Failure()),  has_cause(f)};
        for (int i = 0; i < 6; i += 2) {
            WT_EQ(rc[i], there ? 0 : -1);
            WT_EQ(rc[i + 1], there ? 0 : 1);
        }
        WT_EXPECT(!there || out == existing);
        WT_EQ(win::same_version(page, opened_version, f = win::Failure()), there ? 1 : 0);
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
        WT_EXPECT(SetFileAttributesW(wide(page).c_str(), kept));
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
