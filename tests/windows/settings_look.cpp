// The settings hand-off's look at its file on Windows: the whole file read
// through _wfopen (non-ASCII folders included), and the comparison of two
// looks that tells whether the host wrote it in between.
#include <windows.h>

#include "engine/settings/content.h"
#include "check.h"

using qd::live::Content;
using qd::live::read_content;
using wt::wide;

WT_CASE(the_settings_file_is_read_whole_through_a_wide_path) {
    // %APPDATA% of a user named "Jürgen", as UTF-8.
    std::string dir = wt::scratch("J\xc3\xbcrgen");
    std::string file = dir + "\\form_data.txt";
    std::string json = "{\"pause\": \"5\",\r\n \"mode\": \"Agressive\"}\x1a\r\n";
    wt::write_bytes(file, json);
    Content c = read_content(wide(file).c_str());
    WT_EXPECT(c.readable);
    WT_EQ(c.bytes, json);  // binary: CR LF and Ctrl-Z as they are
}

WT_CASE(two_looks_differ_exactly_when_the_file_changed_between) {
    std::string dir = wt::scratch("looks");
    std::wstring file = wide(dir + "\\form_data.txt");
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

// The hand-off's hold on the file: looked at and emptied through its own
// handle; a new version the host renamed over the path is another file,
// never the one emptied; held, the file can still be removed.
WT_CASE(the_held_settings_file_is_the_only_one_emptied) {
    std::string dir = wt::scratch("held");
    std::string file = dir + "\\form_data.txt", fresh = dir + "\\form_data.new";
    std::wstring path = wide(file);
    qd::live::HeldFile missing;
    WT_EQ(missing.open(path.c_str()), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));

    wt::write_bytes(file, "{\"a\": 1}");
    qd::live::HeldFile first;
    WT_EQ(first.open(path.c_str()), 0ul);
    Content seen;
    WT_EXPECT(first.look(path.c_str(), seen));
    WT_EQ(seen.bytes, std::string("{\"a\": 1}"));
    first.close();
    // The host writes atomically: its new version takes the path.
    wt::write_bytes(fresh, "{\"a\": 2}");
    WT_EXPECT(MoveFileExW(wide(fresh).c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    qd::live::HeldFile now;
    WT_EQ(now.open(path.c_str()), 0ul);
    WT_EXPECT(!now.same_file(first));
    Content again;
    WT_EXPECT(now.look(path.c_str(), again));
    WT_EQ(again.bytes, std::string("{\"a\": 2}"));

    qd::live::HeldFile same;
    WT_EQ(same.open(path.c_str()), 0ul);
    WT_EXPECT(same.same_file(now));
    WT_EQ(same.empty(), 0ul);
    WT_EQ(wt::read_bytes(file), std::string());
    now.close();
    WT_EXPECT(DeleteFileW(path.c_str()));  // held open, still removable
}
