// The settings hand-off's look at its file on Windows: the whole file read
// through _wfopen (non-ASCII folders included), and the comparison of two
// looks that tells whether the host wrote it in between.
#include <windows.h>

#include "engine/live/file_content.h"
#include "check.h"

using qd::live::Content;
using qd::live::read_content;

namespace {

std::wstring w(const std::string& s) {
    std::wstring out;
    inst::win::Failure f;
    inst::win::wide(s, out, f);
    return out;
}

}  // namespace

WT_CASE(the_settings_file_is_read_whole_through_a_wide_path) {
    // %APPDATA% of a user named "Jürgen", as UTF-8.
    std::string dir = wt::scratch("J\xc3\xbcrgen");
    std::string file = dir + "\\form_data.txt";
    std::string json = "{\"pause\": \"5\",\r\n \"mode\": \"Agressive\"}\x1a\r\n";
    wt::write_bytes(file, json);
    Content c = read_content(w(file).c_str());
    WT_EXPECT(c.readable);
    WT_EQ(c.bytes, json);  // binary: CR LF and Ctrl-Z as they are
}

WT_CASE(two_looks_differ_exactly_when_the_file_changed_between) {
    std::string dir = wt::scratch("looks");
    std::wstring file = w(dir + "\\form_data.txt");
    Content missing = read_content(file.c_str());
    WT_EXPECT(!missing.readable);
    WT_EXPECT(missing == read_content(file.c_str()));
    wt::write_bytes(dir + "\\form_data.txt", "");
    Content empty = read_content(file.c_str());
    WT_EXPECT(empty.readable && !(empty == missing));  // emptied is not missing
    wt::write_bytes(dir + "\\form_data.txt", "{\"a\": 1}");
    Content first = read_content(file.c_str());
    WT_EXPECT(first == read_content(file.c_str()));
    wt::write_bytes(dir + "\\form_data.txt", "{\"a\": 2}");  // same size, new settings
    WT_EXPECT(!(first == read_content(file.c_str())));
}
