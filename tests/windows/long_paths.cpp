// Paths past the classic limit (MAX_PATH): the form the system's calls are
// given, and a whole rewrite of a page in a folder that deep.
#include <windows.h>

#include "installer/fs/fs.h"
#include "check.h"
#include "helpers.h"

namespace win = inst::win;
using wt::wide;

namespace {

std::wstring given_to_system(const std::string& path) {
    std::wstring out;
    win::Failure f;
    if (win::system_path(path, out, f) < 0) return L"<failed>";
    return out;
}

std::wstring current_folder() {
    std::wstring buf(GetCurrentDirectoryW(0, nullptr), L'\0');
    buf.resize(GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data()));
    return buf;
}

std::string add_line(const std::string& old) { return old + "C\r\n"; }

}  // namespace

// Ordinary paths go to the system as given; from 248 units on (the
// limit of a folder, 12 below MAX_PATH) the normalised full path in the
// "\\?\" form; a path in a device form stays as it is.
WT_CASE(a_path_past_the_classic_limit_gets_the_extended_form) {
    const std::string a(150, 'a'), b(150, 'b');
    const std::wstring wa = wide(a), wb = wide(b);
    const std::string short_rows[] = {
        "page.html",
        "..\\site/./page.html",
        "C:/site/../page.html",
        "\\\\server\\share\\page.html",
        "C:\\" + std::string(244, 'x'),  // 247 units: the longest kept as given
        "\\\\?\\C:\\" + a + "\\..\\" + b,
        "\\\\.\\pipe\\" + a + b};
    for (const std::string& path : short_rows) WT_EXPECT(given_to_system(path) == wide(path));
    struct Row {
        std::string given;
        std::wstring system;
    };
    const Row long_rows[] = {
        {"C:\\" + std::string(245, 'x'), L"\\\\?\\C:\\" + std::wstring(245, L'x')},
        {"C:/" + a + "/./" + b + "/x/..", L"\\\\?\\C:\\" + wa + L"\\" + wb},
        {"x\\..\\" + a + "/" + b, L"\\\\?\\" + current_folder() + L"\\" + wa + L"\\" + wb},
        {"\\\\server\\share\\" + a + "\\" + b, L"\\\\?\\UNC\\server\\share\\" + wa + L"\\" + wb},
    };
    for (const Row& row : long_rows) WT_EXPECT(given_to_system(row.given) == row.system);
}

// A page 300 units deep, in a folder past a folder's limit, named with
// forward slashes and a detour through "..": read, its killed rewrite's
// leftover swept, written beside it and put in its place.
WT_CASE(a_page_past_max_path_is_rewritten_as_any_other) {
    std::string dir = wt::scratch("deep");
    for (int level = 0; level < 4; ++level) {
        dir += "\\" + std::string(60, static_cast<char>('k' + level));
        WT_EXPECT(CreateDirectoryW((L"\\\\?\\" + wide(dir)).c_str(), nullptr));
    }
    std::string page = dir + "\\index.html";
    WT_EXPECT(wide(dir).size() >= MAX_PATH - 12 && wide(page).size() > MAX_PATH);
    wt::write_bytes(page, "A\r\n");
    std::string leftover = inst::fs::temp_path(dir, "index.html");
    wt::write_bytes(leftover, "killed midway\r\n");
    std::string spelt = dir + "/x/../index.html";
    for (char& c : spelt) c = c == '\\' ? '/' : c;
    win::Failure f;
    WT_EQ(wt::rewrite(spelt, add_line, f), 1);
    WT_EQ(wt::read_bytes(page), std::string("A\r\nC\r\n"));
    std::vector<std::string> names = wt::entries(dir);
    WT_EXPECT(names.size() == 1 && names[0] == "index.html");
}
