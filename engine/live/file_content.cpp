/*
 * Reads a whole file into bytes with C stdio; a failed open leaves readable false, so a missing
 * file never equals an empty one.
 */
#include "file_content.h"

#include <cstdio>

namespace qd {
namespace live {

namespace {

Content read_all(std::FILE* f) {
    Content out;
    if (!f) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.bytes.append(buf, n);
    // Asked before fclose, since fread returns 0 on errors too.
    out.readable = !std::ferror(f);
    std::fclose(f);
    return out;
}

}  // namespace

#ifdef _WIN32
Content read_content(const wchar_t* path) { return read_all(_wfopen(path, L"rb")); }
#else
Content read_content(const char* path) { return read_all(std::fopen(path, "rb")); }
#endif

}  // namespace live
}  // namespace qd
